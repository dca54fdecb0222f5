// chipwright-cli list: every COM number of the map (on Windows, of the system), what it leads to
// and whether the search probes it; where nothing else tells what is behind a port, its answer.
#include "cli/Ask.h"
#include "cli/Command.h"
#include "cli/Json.h"

#include "platform/ComMap.h"

using namespace kqplatform;

// Goes through the COM map and writes a line a port, as a JSON object or as tab-separated text. A
// port is opened and asked only if its entry has bAsk set; the answer then feeds both forms. A
// port that opened but gave no answer also gets the line that would exclude it from the search,
// and the file that line belongs in.
int CliList(const CParsedArgs& parsed, CCliIo& io)
{
    const bool bJson = parsed.Has("--json");
    const std::vector<CComMapEntry> entries = ComMapList();
    // An empty map is told on the error stream only; the loop then has nothing to do and the
    // command still ends with CLI_DONE.
    if (entries.empty())
        std::fprintf(io.pErr, "chipwright-cli: list: %s\n", ComMapEmptyText());
    for (const CComMapEntry& entry : entries)
    {
        CPortAnswer answer;
        if (entry.bAsk)
            answer = AskPort(entry.nPort);
        // A port that opens and never answers costs the search its whole wait at every pass.
        const bool bSilent = entry.bAsk && answer.bOpened && !answer.bAnswered;
        if (bJson)
        {
            std::string strById = "[";
            // strById is just "[" until the first name is in, so a size over 1 calls for a comma;
            // no names give "[]".
            for (const std::string& strName : entry.byId)
                strById += (strById.size() > 1 ? "," : "") + CJsonLine::Quote(strName);
            strById += "]";
            CJsonLine line;
            line.Add("port", ComName(entry.nPort))
                .Add("path", entry.strPath)
                .Add("source", entry.strSource)
                .AddRaw("by_id", strById);
            if (entry.strVendorProduct.empty())
                line.AddNull("usb");
            else
                line.Add("usb", entry.strVendorProduct);
            if (entry.strSerial.empty())
                line.AddNull("serial");
            else
                line.Add("serial", entry.strSerial);
            line.Add("searched", entry.bSearched);
            if (entry.bSearched)
                line.AddNull("reason");
            else
                line.Add("reason", entry.strReason);
            // A port that was not asked has no "answered" key at all, which differs from false.
            if (entry.bAsk)
            {
                line.Add("answered", answer.bAnswered);
                if (answer.bAnswered)
                    line.Add("programmer_id", answer.strId);
                else
                    line.Add("error", answer.strReason);
                if (bSilent)
                    line.Add("suggest", ExcludeLine(entry.nPort))
                        .Add("suggest_file", ExcludeFile());
            }
            std::fprintf(io.pOut, "%s\n", line.Text().c_str());
            continue;
        }
        std::string strLine = ComName(entry.nPort) + "\t" + entry.strPath + "\t" +
                              (entry.bSearched ? "searched" : "not searched: " + entry.strReason);
        if (entry.bFromConf)
            strLine += "\tports.conf";
        if (entry.bAsk)
            strLine += "\t" + (answer.bAnswered ? "answers " + answer.strId : answer.strReason);
        // bSilent implies that the port was asked and did not answer, so this continues the reason
        // just appended. Placed after the USB fields it would attach to those.
        if (bSilent)
            strLine += "; to keep the search off it, add \"" + ExcludeLine(entry.nPort) + "\" to " +
                       ExcludeFile();
        if (!entry.strVendorProduct.empty())
            strLine += "\tusb " + entry.strVendorProduct;
        if (!entry.strSerial.empty())
            strLine += "\tserial " + entry.strSerial;
        for (const std::string& strName : entry.byId)
            strLine += "\t" + strName;
        std::fprintf(io.pOut, "%s\n", strLine.c_str());
    }
    return CLI_DONE;
}
