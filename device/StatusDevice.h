// The device's status object and its states.
#pragma once

#include "status/Status.h"

enum EDeviceStates : int
{
    DV_OK = 0,
    DV_ERR_PORT = 1,
    DV_ERR_CHANGE = 2,
    DV_ERR_NACK = 3,
    DV_ERR_SEND = 4,
    DV_ERR_PARAMETER = 5,
};

class CStatusDevice : public CStatus
{
public:
    CStatusDevice(unsigned int nId, const char* pszName, unsigned int nCount,
                  const char* const* pszStateTexts);
    CStatusDevice(const CStatusDevice& other) = default;
    CStatusDevice& operator=(const CStatusDevice& other) = default;
    ~CStatusDevice() override;

    // The device's six state texts, indexed by EDeviceStates.
    static const char* const s_pszTexts[6];
};
