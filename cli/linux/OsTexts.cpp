// The help's paragraphs that hold on Linux: the COM port map, ports.conf, signals.
#include "cli/OsTexts.h"

// Supplies the wording of the command-line help that differs by system, here for Linux. One
// constant table is built inside the function and each call hands out the same one, so callers
// read it and own nothing. The paragraphs describe behaviour coded elsewhere, such as signal
// handling and time zones, so a change there needs its text changed here too.
const CCliOsTexts& CliOsTexts()
{
    // Entries are matched by position, so their order must stay that of the Windows table.
    // Adjacent literals join into one paragraph and only the comma ends it: drop one and two
    // paragraphs merge, shifting those after. The codes are 128 plus the signal number: SIGINT 2
    // gives 130, SIGTERM 15 gives 143.
    static const CCliOsTexts s_texts = {
        "It uses the same COM port map as the KQ programmer dialog (ports.conf).\n\n"
        "A port is COMn (or \\\\.\\COMn), a device path or a /dev/serial/by-id name, which "
        "stands for the COM number the map gives that device.",

        "Lists every COM number the port map knows: its device, its /dev/serial/by-id names, "
        "the USB vendor:product and serial number where there are any, and whether the "
        "dialog's device search would probe it, and if not, why (console, placeholder UART, "
        "excluded by a ports.conf line, not matched by a probe line, auto = off). Nothing is "
        "opened.",

        "Checks what keeps a programmer from being found or opened and prints OK, INFO, WARN or "
        "FAIL with the fix for each: access to each candidate device as the kernel judges it "
        "(its group, your membership, the command that fixes it), the programs that hold a "
        "device open, Chipwright's udev rule, ModemManager probing the adapter, brltty's USB "
        "serial rules, ports.conf lines ignored or skipped, the D2XX library and the kernel's "
        "ftdi_sio driver, and the rows of data.txt in the working folder (codes of 16384 or "
        "more, release or screens values without a button, dates that are not dates).",

        "SIGINT (Ctrl+C) or SIGTERM stops every unit at its next step and records it as "
        "interrupted with its last status; the command then ends with 130 or 143. A signal "
        "that comes when every unit has finished stops nothing: the status is the results'. A "
        "second signal ends it at once.",

        "the programmers to write, each at most once: COMn, a device path or a "
        "/dev/serial/by-id name",

        "the code page of a table that is not UTF-8 (default: data-encoding of "
        "chipwright.conf, else windows-1251)",

        "130 and 143: write stopped by SIGINT or SIGTERM while a unit was in progress.",

        "days, weeks and months in this time zone: a name of the system's zoneinfo "
        "(Europe/Berlin, America/Los_Angeles), UTC, or a fixed offset such as +05:30 "
        "(default: UTC)",
    };
    // The reference stays valid after the return because the table is static.
    return s_texts;
}
