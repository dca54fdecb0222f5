// The run record's lines of chipwright.conf, through the settings reader.
#include "table/RecordSettings.h"

#include "platform/Settings.h"

using namespace kqplatform;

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
