// Whether a unit's serial number already passed, by the run record's reading.
#pragma once

#include <string>

// Looks through the record's files in strFolder for a finished run of strSerial that passed;
// bPassed says so. A folder that is not there holds no run. False with the reason when the
// record cannot be read.
bool SerialPassedInRecord(const std::string& strFolder, const std::string& strSerial, bool& bPassed,
                          std::string& strError);
