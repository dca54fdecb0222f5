// The run record's lines of chipwright.conf, through the reader of its other lines.
#include "table/RecordSettings.h"

#include "table/DataEncoding.h"

CRecordSettings ReadRecordSettings()
{
    CRecordSettings settings;
    settings.strFolder = ConfSetting("record");
    settings.strStation = ConfSetting("station");
    settings.strOperator = ConfSetting("operator");
    settings.strLot = ConfSetting("lot");
    settings.strSerial = ConfSetting("serial");
    return settings;
}
