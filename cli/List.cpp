// chipwright-cli list: every COM number of the map (on Windows, of the system), what it leads to
// and whether the search probes it.
#include "cli/Cli.h"
#include "cli/Common.h"
#include "cli/Json.h"

#include "platform/ComMap.h"

int CliList(const std::vector<std::string>& args, CCliIo& io)
{
    CParsedArgs parsed;
    std::string strError;
    if (!ParseArgs(args, {"--json"}, {}, parsed, strError))
        return UsageError(io, "list", strError);
    if (!parsed.positional.empty())
        return UsageError(io, "list", "unexpected argument " + parsed.positional[0]);
    const bool bJson = parsed.Has("--json");
    const std::vector<CComMapEntry> entries = ComMapList();
    if (entries.empty())
        std::fprintf(io.pErr, "chipwright-cli: list: %s\n", ComMapEmptyText());
    for (const CComMapEntry& entry : entries)
    {
        if (bJson)
        {
            std::string strById = "[";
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
            std::fprintf(io.pOut, "%s\n", line.Text().c_str());
            continue;
        }
        std::string strLine = ComName(entry.nPort) + "\t" + entry.strPath + "\t" +
                              (entry.bSearched ? "searched" : "not searched: " + entry.strReason);
        if (entry.bFromConf)
            strLine += "\tports.conf";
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
