// The "Write" handler's sequence of device commands with its closing line, for tests that drive a
// device without the dialog.
#pragma once

#include "device/Device.h"
#include "platform/Clock.h"

#include <string>

// What a run's status byte means; "(no closing line)" for 228..255.
inline std::string StatusLine(unsigned char status)
{
    static const char* const s_pszChip[] = {"Error power on!", "Error chip erase!",
                                            "Error chip write!", "Error chip type!"};
    if (status == 0)
        return "***** OK! *****";
    if (status >= 224 && status <= 227)
        return s_pszChip[status - 224];
    return "(no closing line)";
}

// Runs type 1 and the example row's words; afterCommand(letter, result) sees every command.
template <typename TAfter> std::string WriteRun(CDevice& device, TAfter afterCommand)
{
    int nResult = device.SetType_R(1);
    afterCommand('t', nResult);
    if (!nResult)
        return "Error SetType!";
    nResult = device.SetDataKQ_R(0xC4D2, 0x0503, 0x07DB);
    afterCommand('v', nResult);
    if (!nResult)
        return "Error SetDataKQ!";
    nResult = device.Programm_R();
    afterCommand('p', nResult);
    if (!nResult)
        return "Error ProgrammStart!";
    unsigned char status = 255;
    for (int nPolls = 0;; ++nPolls)
    {
        nResult = device.IsProg_R(status);
        afterCommand('S', nResult);
        if (!nResult)
            return "Error ProgAnswer!";
        CClock::Sleep(100);
        if (nPolls >= 1000)
            return "Error Timeout!";
        if (status < 1 || status > 223)
            return StatusLine(status);
    }
}

inline std::string WriteRun(CDevice& device)
{
    return WriteRun(device, [](char, int) {});
}
