// The run record's lines of chipwright.conf: its folder, and what every row says of the line.
#pragma once

#include <string>

struct CRecordSettings
{
    std::string strFolder;   // record = PATH; empty: the user's state folder
    std::string strStation;  // station = ...
    std::string strOperator; // operator = ...
    std::string strLot;      // lot = ...
    std::string strSerial;   // serial = ...
};

// Read anew on every call, so that a change of the file applies to the next run.
CRecordSettings ReadRecordSettings();
