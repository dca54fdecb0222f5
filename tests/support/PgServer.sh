#!/usr/bin/env bash
# A PostgreSQL server of the tests in a temporary folder of its own, reached on a Unix socket
# there: Debian's initdb and pg_ctl (package postgresql), run as nobody when the tests run as
# root, since initdb refuses root.
# Usage: PgServer.sh start|stop|stop-fast|restart NAMEFILE
#   start      makes the folder (under /tmp, which nobody can reach), starts the server and writes
#              the folder's path to NAMEFILE and libpq's connection text to NAMEFILE.conn; where the
#              server's programs are missing, writes the reason to NAMEFILE.skip instead
#   stop       stops the server and removes its folder
#   stop-fast  pg_ctl stop -m fast, the folder kept; restart starts it again
set -euo pipefail
command=${1:?usage: PgServer.sh start|stop|stop-fast|restart NAMEFILE}
namefile=${2:?usage: PgServer.sh start|stop|stop-fast|restart NAMEFILE}

bindir=
for dir in /usr/lib/postgresql/*/bin; do
    [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ] && bindir=$dir
done
as_owner=()
if [ "$(id -u)" = 0 ]; then
    as_owner=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
# The socket only, no TCP port: tests side by side never meet on one.
pg_ctl_start() {
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$1/data" -l "$1/server.log" -w -t 60 \
        -o "-c listen_addresses='' -k $1 -p 5432 -c fsync=off -c full_page_writes=off" \
        start >/dev/null
}

case $command in
    start)
        # A server that a run cut short left behind goes first.
        if [ -f "$namefile" ] && [ -n "$bindir" ]; then
            "$0" stop "$namefile"
        fi
        rm -f "$namefile" "$namefile.conn" "$namefile.skip"
        mkdir -p "$(dirname "$namefile")"
        if [ -z "$bindir" ]; then
            echo "no PostgreSQL server (initdb, pg_ctl in /usr/lib/postgresql/*/bin): install" \
                "the package postgresql" >"$namefile.skip"
            exit 0
        fi
        folder=$(mktemp -d /tmp/chipwright-pg.XXXXXX)
        chmod 0755 "$folder"
        [ ${#as_owner[@]} -eq 0 ] || chown 65534:65534 "$folder"
        "${as_owner[@]}" "$bindir/initdb" -D "$folder/data" -A trust -U chipwright -E UTF8 \
            --locale=C --no-sync >"$folder/initdb.log" 2>&1 ||
            { cat "$folder/initdb.log" >&2; exit 1; }
        pg_ctl_start "$folder" || { cat "$folder/server.log" >&2; exit 1; }
        echo "$folder" >"$namefile"
        echo "host=$folder port=5432 user=chipwright dbname=postgres" >"$namefile.conn"
        ;;
    stop | stop-fast | restart)
        [ -f "$namefile" ] || exit 0
        folder=$(cat "$namefile")
        case $command in
            restart) pg_ctl_start "$folder" ;;
            stop-fast) "${as_owner[@]}" "$bindir/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null ;;
            stop)
                "${as_owner[@]}" "$bindir/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null 2>&1 ||
                    true
                rm -rf "$folder"
                rm -f "$namefile" "$namefile.conn"
                ;;
        esac
        ;;
    *)
        echo "usage: PgServer.sh start|stop|stop-fast|restart NAMEFILE" >&2
        exit 2
        ;;
esac
