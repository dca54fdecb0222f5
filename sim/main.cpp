// chipwright-sim: a KQ programmer on a pseudo-terminal, for trying the tool and its tests without
// one.
#include "sim/PortsConf.h"
#include "sim/SimLog.h"
#include "sim/SimProgrammer.h"
#include "sim/SimPty.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <unistd.h>

namespace
{
// The text that --help prints. The ranges and defaults it names are kept by hand: the ranges
// repeat the checks in main's option switch, and the reply defaults repeat CSimConfig's initial
// values, so a change on one side needs the same change here.
const char g_szUsage[] =
    "Usage: chipwright-sim [OPTION]...\n"
    "Simulates a KQ programmer on a pseudo-terminal. Prints the terminal's path (the slave side,\n"
    "to be opened as the serial port) as the first line of standard output, then answers the\n"
    "programmer's requests until SIGINT, SIGTERM or SIGHUP.\n"
    "\n"
    "Replies:\n"
    "  --id-a HEX            first word of the identify reply, 1 to 4 hex digits\n"
    "                        (default 0100)\n"
    "  --id-b HEX            second word of the identify reply (default 0001)\n"
    "  --busy N              status while programming, 1..223 (default 1)\n"
    "  --busy-polls N        status polls answered busy after each 'p' (default 3)\n"
    "  --outcome N           status after those polls: 0 done, 224..227 chip errors,\n"
    "                        228..255 no meaning (default 0); also the status before any 'p'\n"
    "  --frame-gap MS        silence after a lone 'v' that makes it GetDataKQ, and after an\n"
    "                        unfinished frame that drops it (default 20)\n"
    "  --pace-us N           each byte goes out alone, N us after the one before: a UART's\n"
    "                        pace (95.5 at 115200 8E1); 0 sends each reply burst in one\n"
    "                        write (default 0; fractions allowed, up to 100000)\n"
    "\n"
    "Faults (--fault may be given several times; all that match a request apply, in order):\n"
    "  --fault KIND[=VALUE][,cmd=C][,after=N][,count=N]\n"
    "      silence           no reply\n"
    "      wrong-ack[=B]     first reply byte B instead of '.': one character stands for\n"
    "                        itself, longer texts are numbers (0x00, 45); default '?'\n"
    "      lower-hex         hexadecimal letters of the reply in lower case\n"
    "      truncate[=N]      only the first N reply bytes (default: all but the last)\n"
    "      delay[=MS]        MS before the reply (default 600: later than a 500 ms read)\n"
    "      twice             the reply sent twice, back to back in one burst\n"
    "      slow[=MS]         MS between reply bytes (default 20)\n"
    "      go-away[=N]       answer N matching requests, then close the terminal and exit\n"
    "                        once the bytes on their way are out (default 0)\n"
    "      stray[=B]         the byte B just before the reply, in its burst; B as for\n"
    "                        wrong-ack (default 0x00)\n"
    "      stale[=TEXT]      the printable TEXT just before the reply, in its burst\n"
    "                        (default .00, a well-formed status reply)\n"
    "      previous          the previous reply's own bytes just before the reply, in its\n"
    "                        burst (nothing before the first reply)\n"
    "      again[=MS]        a copy of the reply, MS after its last byte (default 100)\n"
    "      follow[=MS]       a stray status reply .00, MS after the reply's last byte\n"
    "                        (default 99)\n"
    "      gap[=MS]          a pause of MS in the middle of the reply, before byte size/2\n"
    "                        (default 5; none in a one-byte reply)\n"
    "                        MS of again, follow and gap may have up to three decimals\n"
    "    cmd=C               only requests with command letter C (I t T v p S)\n"
    "    after=N             leave the first N matching requests alone\n"
    "    count=N             apply to N matching requests only (default: all)\n"
    "  --random-faults P     with probability P (0..1) per request, one random fault of the\n"
    "                        kinds silence to slow above (delay 600, slow 20, truncate\n"
    "                        random)\n"
    "  --seed N              seed of the random faults (default 1)\n"
    "\n"
    "Registration and log:\n"
    "  --ports-conf FILE     write \"COMn = <terminal>\" into FILE (replacing the line for COMn,\n"
    "  --com N               keeping the rest) and remove it again on exit; missing folders\n"
    "                        are made, the lock FILE.lock is removed after each change\n"
    "  --log FILE            log to FILE instead of standard output\n"
    "  --help                show this text and exit\n"
    "  --version             show the program's name and version and exit\n"
    "\n"
    "Log lines: \"YYYY-MM-DDTHH:MM:SS.uuuuuu KIND[ TEXT]\", UTC. KIND: RX a whole request,\n"
    "TX one reply burst as sent (stamped when its last byte was written), EXTRA bytes\n"
    "sent apart from any reply, by again or follow (stamped the same way), DROP received\n"
    "bytes that made no request, FAULT the faults applied to the reply of the RX before it,\n"
    "INFO open, close, go-away. Bytes outside '!'..'~' and the backslash appear as \\xHH.\n"
    "\n"
    "Frames have no terminator: 'v' with twelve upper-case hex digits is SetDataKQ; 'v' followed\n"
    "by the frame gap of silence, or by a byte that is not such a digit (command letters are\n"
    "not), is GetDataKQ.\n"
    "\n"
    "Exit status: 0 after a signal or a go-away fault, 1 when the terminal or the registration\n"
    "fails, 2 on a bad option.\n";

// The pty's stop descriptor for OnSignal, which gets no context argument. It is -1 until main has
// opened the pty, and the handler then writes nothing.
int g_nStopFd = -1;

// A signal may interrupt the program anywhere, even inside the log or the allocator, so the
// handler keeps to write, which is async-signal-safe. The byte makes CSimPty::Run return, and the
// cleanup then happens in main.
void OnSignal(int)
{
    if (g_nStopFd >= 0)
    {
        // The write's result is taken into a variable and dropped, since a handler has no way to
        // report a failure.
        char c = 'q';
        ssize_t n = write(g_nStopFd, &c, 1);
        (void)n;
    }
}

// Takes a whole string as a number within nMin..nMax. Base 0 lets strtol read the prefixes, so
// 0x10 is 16 and 010 is 8. n is overwritten even when the result is false, so a caller must not
// use it then.
bool ParseNumber(const char* psz, long nMin, long nMax, long& n)
{
    // strtol sets errno on overflow but never clears it, so an old value would make a good number
    // look bad.
    errno = 0;
    char* pEnd = nullptr;
    n = std::strtol(psz, &pEnd, 0);
    // pEnd equal to psz means that no digit was read, as for an empty string; a character left at
    // pEnd means trailing text, as in 12ms.
    return errno == 0 && pEnd != psz && *pEnd == '\0' && n >= nMin && n <= nMax;
}

// Takes one to four bare hex digits: 1F gives 0x001F. The digit check comes first because strtoul
// by itself would also accept blanks, a sign or a 0x prefix; four digits at most keep the value
// within a WORD. w is left alone on failure.
bool ParseHexWord(const char* psz, WORD& w)
{
    size_t nLen = std::strlen(psz);
    if (nLen == 0 || nLen > 4 || std::strspn(psz, "0123456789abcdefABCDEF") != nLen)
        return false;
    w = static_cast<WORD>(std::strtoul(psz, nullptr, 16));
    return true;
}

// Gives back the exit status for a bad option, so that main can report and leave in one statement.
// The text goes to standard error because scripts read the terminal's path from standard output.
int Usage(const char* pszProblem)
{
    std::fprintf(stderr, "chipwright-sim: %s\nTry 'chipwright-sim --help'.\n", pszProblem);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    // The values start above the range of a character, so none can equal the '?' that getopt_long
    // returns for an unknown option or a missing argument.
    enum
    {
        OPT_ID_A = 256,
        OPT_ID_B,
        OPT_BUSY,
        OPT_BUSY_POLLS,
        OPT_OUTCOME,
        OPT_FRAME_GAP,
        OPT_PACE,
        OPT_FAULT,
        OPT_RANDOM,
        OPT_SEED,
        OPT_PORTS_CONF,
        OPT_COM,
        OPT_LOG,
        OPT_HELP,
        OPT_VERSION,
    };
    // The row of zeros ends the table; getopt_long searches until it meets it. A new option needs
    // a value in the enum, a row here, a case in the switch and its text in g_szUsage.
    static const option s_options[] = {
        {"id-a", required_argument, nullptr, OPT_ID_A},
        {"id-b", required_argument, nullptr, OPT_ID_B},
        {"busy", required_argument, nullptr, OPT_BUSY},
        {"busy-polls", required_argument, nullptr, OPT_BUSY_POLLS},
        {"outcome", required_argument, nullptr, OPT_OUTCOME},
        {"frame-gap", required_argument, nullptr, OPT_FRAME_GAP},
        {"pace-us", required_argument, nullptr, OPT_PACE},
        {"fault", required_argument, nullptr, OPT_FAULT},
        {"random-faults", required_argument, nullptr, OPT_RANDOM},
        {"seed", required_argument, nullptr, OPT_SEED},
        {"ports-conf", required_argument, nullptr, OPT_PORTS_CONF},
        {"com", required_argument, nullptr, OPT_COM},
        {"log", required_argument, nullptr, OPT_LOG},
        {"help", no_argument, nullptr, OPT_HELP},
        {"version", no_argument, nullptr, OPT_VERSION},
        {nullptr, 0, nullptr, 0},
    };

    CSimConfig config;
    std::string strPortsConf, strLog;
    long nCom = 0;
    int nOpt;
    // The empty string of short options leaves just the long ones. Each bad value ends the program
    // here, before a log is opened or a terminal made.
    while ((nOpt = getopt_long(argc, argv, "", s_options, nullptr)) != -1)
    {
        long n = 0;
        std::string strError;
        switch (nOpt)
        {
        case OPT_ID_A:
            if (!ParseHexWord(optarg, config.m_wIdA))
                return Usage("--id-a takes 1 to 4 hex digits");
            break;
        case OPT_ID_B:
            if (!ParseHexWord(optarg, config.m_wIdB))
                return Usage("--id-b takes 1 to 4 hex digits");
            break;
        case OPT_BUSY:
            if (!ParseNumber(optarg, 1, 223, n))
                return Usage("--busy takes a number from 1 to 223");
            config.m_nBusy = static_cast<BYTE>(n);
            break;
        case OPT_BUSY_POLLS:
            if (!ParseNumber(optarg, 0, 1000000000, n))
                return Usage("--busy-polls takes a count");
            config.m_nBusyPolls = static_cast<int>(n);
            break;
        case OPT_OUTCOME:
            // 1..223 is refused because those values mean busy: an outcome of 100 would read as
            // programming still going on, while 0 and 224 pass.
            if (!ParseNumber(optarg, 0, 255, n) || (n >= 1 && n <= 223))
                return Usage("--outcome takes 0 or a number from 224 to 255");
            config.m_nOutcome = static_cast<BYTE>(n);
            break;
        case OPT_FRAME_GAP:
            if (!ParseNumber(optarg, 1, 10000, n))
                return Usage("--frame-gap takes milliseconds from 1 to 10000");
            config.m_dwFrameGap = static_cast<DWORD>(n);
            break;
        case OPT_PACE:
        {
            char* pEnd = nullptr;
            double d = std::strtod(optarg, &pEnd);
            // The range is written as a negated condition so that "nan", which strtod accepts, is
            // refused too: each comparison with it is false.
            if (pEnd == optarg || *pEnd != '\0' || !(d >= 0.0 && d <= 100000.0))
                return Usage("--pace-us takes microseconds from 0 to 100000");
            config.m_dPaceUs = d;
            break;
        }
        case OPT_FAULT:
        {
            CSimFault fault;
            // The joined message is a temporary that lives to the end of the return statement,
            // long enough for Usage to print it.
            if (!CSimFault::Parse(optarg, fault, strError))
                return Usage(("--fault: " + strError).c_str());
            // Faults that match the same request apply in the order of this list, so the order on
            // the command line matters.
            config.m_faults.push_back(fault);
            break;
        }
        case OPT_RANDOM:
        {
            char* pEnd = nullptr;
            double d = std::strtod(optarg, &pEnd);
            if (pEnd == optarg || *pEnd != '\0' || !(d >= 0.0 && d <= 1.0))
                return Usage("--random-faults takes a probability from 0 to 1");
            config.m_dRandomFaults = d;
            break;
        }
        case OPT_SEED:
            // The upper limit is the largest uint32_t, so the cast below loses nothing.
            if (!ParseNumber(optarg, 0, 0xFFFFFFFFL, n))
                return Usage("--seed takes a number from 0 to 4294967295");
            config.m_nSeed = static_cast<uint32_t>(n);
            break;
        case OPT_PORTS_CONF:
            strPortsConf = optarg;
            break;
        case OPT_COM:
            // The smallest number accepted is 1, which leaves 0 in nCom to mean that --com was not
            // given.
            if (!ParseNumber(optarg, 1, 2147483647L, nCom))
                return Usage("--com takes a positive number");
            break;
        case OPT_LOG:
            strLog = optarg;
            break;
        case OPT_HELP:
            // Help and version end the program at once; options after them are not looked at.
            std::fputs(g_szUsage, stdout);
            return 0;
        case OPT_VERSION:
            std::printf("chipwright-sim %s\n", CHIPWRIGHT_VERSION);
            return 0;
        default:
            return Usage("unknown option");
        }
    }
    // getopt_long leaves optind at the first argument that is no option, so anything from there on
    // is a stray word.
    if (optind < argc)
        return Usage("unexpected argument");
    // Both sides are true when neither option was given and false when both were; they differ when
    // one stands alone. An empty file name counts as not given.
    if (strPortsConf.empty() != (nCom == 0))
        return Usage("--ports-conf and --com go together");

    // Declared before the pty, which keeps a reference to it: locals are destroyed in reverse
    // order, so the log outlives the pty.
    CSimLog log;
    if (strLog.empty())
        log.Attach(stdout);
    else if (!log.Open(strLog))
    {
        std::fprintf(stderr, "chipwright-sim: cannot open %s: %s\n", strLog.c_str(),
                     std::strerror(errno));
        return 1;
    }

    CSimPty pty(config, log);
    std::string strError;
    if (!pty.Open(strError))
    {
        std::fprintf(stderr, "chipwright-sim: %s\n", strError.c_str());
        return 1;
    }

    // Set after Open has made the descriptor and before the handlers go in, so a handler never
    // runs with the old -1.
    g_nStopFd = pty.StopFd();
    // The empty braces zero the structure, sa_flags included. Without SA_RESTART a signal also
    // breaks off a blocking call instead of having it resumed.
    struct sigaction sa
    {
    };
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // The handlers are in place before the registration below. A signal that comes in between
    // leaves its byte in the pipe for Run, instead of killing the process with its COM line still
    // in the file.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // With SIGPIPE ignored, a write to a closed pipe, such as a log reader that has gone, fails
    // with EPIPE. The default action would end the process before Unregister.
    signal(SIGPIPE, SIG_IGN);

    if (!strPortsConf.empty() &&
        !CPortsConf::Register(strPortsConf, static_cast<int>(nCom), pty.SlavePath(), strError))
    {
        std::fprintf(stderr, "chipwright-sim: %s\n", strError.c_str());
        return 1;
    }
    // The path comes first and alone, once registration is done, so that scripts can go on.
    std::printf("%s\n", pty.SlavePath().c_str());
    // Standard output is fully buffered when it is a pipe, so without the flush a script waiting
    // for the path could wait as long as the simulator runs.
    std::fflush(stdout);

    // Blocks until a signal, a go-away fault or a broken line; the registration stays in the file
    // for that whole time.
    CSimPty::ERunEnd eEnd = pty.Run();

    // A stop and a go-away are both planned ends and give 0. A failed Unregister below turns even
    // these into 1, because a stale COM line may be left behind.
    int nResult = eEnd == CSimPty::RUN_FAILED ? 1 : 0;
    if (!strPortsConf.empty() &&
        !CPortsConf::Unregister(strPortsConf, static_cast<int>(nCom), pty.SlavePath(), strError))
    {
        std::fprintf(stderr, "chipwright-sim: %s\n", strError.c_str());
        nResult = 1;
    }
    return nResult;
}
