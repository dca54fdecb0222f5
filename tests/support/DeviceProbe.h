// CDevice with its protected frame layer opened up, and a way to give it a test port.
#pragma once

#include "device/Device.h"
#include "port/Port.h"

#include <string>

class CDeviceProbe : public CDevice
{
public:
    // The device takes ownership, as it does of the ports that Reset creates.
    void Attach(CPort* pPort, CEventFosList* pList = nullptr)
    {
        ClosePort();
        m_pPort = pPort;
        m_bSettle = true;
        m_pEventList = pList;
        m_Status.SetLowPtr(pPort->GetStatus());
    }

    using CDevice::AddEvent;
    using CDevice::GetTetrade;
    using CDevice::m_bSettle;
    using CDevice::m_nRepeat;
    using CDevice::m_nTxLen;
    using CDevice::m_pPort;
    using CDevice::m_TxBuf;
    using CDevice::RxByte;
    using CDevice::RxDWord;
    using CDevice::RxHexByte;
    using CDevice::RxHexDWord;
    using CDevice::RxHexWord;
    using CDevice::RxWord;
    using CDevice::SetState;
    using CDevice::TxByte;
    using CDevice::TxDWord;
    using CDevice::TxExecute;
    using CDevice::TxHexByte;
    using CDevice::TxHexDWord;
    using CDevice::TxHexWord;
    using CDevice::TxInit;
    using CDevice::TxWord;

    std::string Frame() const
    {
        return std::string(reinterpret_cast<const char*>(m_TxBuf), static_cast<size_t>(m_nTxLen));
    }
};
