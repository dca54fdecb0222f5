// The device's status object and its state texts.
#include "device/StatusDevice.h"

// State texts by number, so their order must follow EDeviceStates: index 3 gives "DV_ERR_NACK".
// The constructor passes its arguments on to CStatus unchanged.
const char* const CStatusDevice::s_pszTexts[6] = {
    "DV_OK", "DV_ERR_PORT", "DV_ERR_CHANGE", "DV_ERR_NACK", "DV_ERR_SEND", "DV_ERR_PARAMETER",
};

CStatusDevice::CStatusDevice(unsigned int nId, const char* pszName, unsigned int nCount,
                             const char* const* pszStateTexts)
    : CStatus(nId, pszName, nCount, pszStateTexts)
{
}

CStatusDevice::~CStatusDevice() = default;
