// CVersion: one row of the version table.
#pragma once

#include "framework/String.h"

class CVersion
{
public:
    // The numbers start at 0, the value a row gets for a number that no line has set.
    CVersion() = default;

    CString name;    // the name token, every "_" shown as a blank
    int code = 0;    // goes into the form's code
    int release = 0; // 3 = release 3.1.7, 4 = release 4.1.7
    int screens = 0; // 1 or 2 monitors
    int day = 0;     // day of the month
    int month = 0;   // 1 = January
    int year = 0;    // full year
};
