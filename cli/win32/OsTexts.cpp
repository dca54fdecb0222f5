// The help's paragraphs that hold on Windows: the system's COM ports, the console's keys.
#include "cli/OsTexts.h"

// Supplies the same set of help paragraphs for Windows, through a function of the same signature,
// so the calling code needs no system checks. A build can link just one of the two definitions.
// The table is constant and shared by all callers.
const CCliOsTexts& CliOsTexts()
{
    // A paragraph added, removed or moved here needs the same step in the Linux table, since
    // position alone tells the entries apart. Ctrl+C is recorded as 2, so 128 + 2 gives 130;
    // Ctrl+Break and closing the console are recorded as 15, giving 143.
    static const CCliOsTexts s_texts = {
        "It uses the COM ports of the system, as the KQ programmer dialog does.\n\n"
        "A port is COMn or \\\\.\\COMn.",

        "Lists the COM ports the system knows, each with the device its name leads to and, for "
        "a USB adapter, its vendor:product and serial number from the system's device tree. The "
        "dialog's search opens every one but those that an \"exclude = COM5, COM7\" line of "
        "chipwright.conf names. Each searched port is asked for a programmer as ping asks, and "
        "a silent one gets the exclude line to add.",

        "Checks what keeps a programmer from being found or opened and prints OK, INFO, WARN or "
        "FAIL with the fix for each: the rows of data.txt in the working folder (codes of 16384 "
        "or more, release or screens values without a button, dates that are not dates), "
        "whether Ftd2xx.dll loads, and each COM port the system knows, asked for a programmer "
        "(WARN for a silent one, with the exclude line).",

        "Ctrl+C, Ctrl+Break or closing the console stops every unit at its next step and "
        "records it as interrupted with its last status; the command then ends with 130 "
        "(Ctrl+C) or 143. One that comes when every unit has finished stops nothing: the status "
        "is the results'. A second one ends it at once.",

        "the programmers to write, each at most once: COMn",

        "accepted and of no effect: the table is read in the system's code page",

        "130 and 143: write stopped by Ctrl+C (130), Ctrl+Break or the console's closing (143) "
        "while a unit was in progress.",

        "days, weeks and months in this time zone: UTC or a fixed offset such as +01:00 "
        "(Windows has no zoneinfo files, so named zones are not known here; default: UTC)",
    };
    // Built on the first call; later calls return the same object without copying.
    return s_texts;
}
