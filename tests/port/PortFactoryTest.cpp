// CreatePort: the port object of each kind, fresh and closed, and no object for any other kind.
#include "port/PortFactory.h"
#include "port/FTDI.h"
#include "port/Serial.h"

#include <gtest/gtest.h>

#include <memory>

TEST(CreatePort, MakesAFreshClosedPortOfTheKind)
{
    CPort* pSerial = nullptr;
    ASSERT_EQ(PC_OK, CreatePort(PORT_SERIAL, pSerial));
    std::unique_ptr<CPort> serial(pSerial);
    ASSERT_NE(nullptr, dynamic_cast<CSerial*>(pSerial));
    EXPECT_EQ(1u, pSerial->GetStatus()->GetObjectId());
    EXPECT_EQ(0u, pSerial->GetStatus()->GetState());
    BYTE b = 0;
    DWORD dwRead = 0;
    EXPECT_EQ(0, pSerial->Read(&b, 1, &dwRead)); // not opened
    EXPECT_EQ(static_cast<unsigned int>(SP_PORT_NO_OPENED), pSerial->GetStatus()->GetState());

    CPort* pFtdi = nullptr;
    ASSERT_EQ(PC_OK, CreatePort(PORT_FTDI, pFtdi));
    std::unique_ptr<CPort> ftdi(pFtdi);
    ASSERT_NE(nullptr, dynamic_cast<CFTDI*>(pFtdi));
    EXPECT_STREQ("FTDI", pFtdi->GetStatus()->GetObjectName());
    EXPECT_EQ(0, pFtdi->IsInit()); // the library is loaded only by Init

    EXPECT_NE(pSerial->GetStatus(), pFtdi->GetStatus()); // each port its own status
}

TEST(CreatePort, RefusesEveryOtherKindAndGivesNoObject)
{
    CSerial stale;
    for (const int nKind : {2, -1, 255})
    {
        CPort* pPort = &stale; // a caller's stale pointer must not survive
        EXPECT_EQ(PC_INVALID_KIND, CreatePort(static_cast<EPortType>(nKind), pPort)) << nKind;
        EXPECT_EQ(nullptr, pPort) << nKind;
    }
}
