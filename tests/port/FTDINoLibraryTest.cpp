// CFTDI and CDevice where the search for the D2XX library finds nothing.
#include "device/Device.h"
#include "platform/WinModule.h"
#include "port/FTDI.h"

#include <gtest/gtest.h>

#include <string>

using namespace kqplatform;

#ifdef _WIN32
#define D2XX_FILE "Ftd2xx.dll"
#define CANT_LOAD "Can't Load Ftd2xx.dll"
#else
#define D2XX_FILE "libftd2xx.so"
#define CANT_LOAD "Can't Load libftd2xx.so"
#endif

class FtdiNoLibraryTest : public ::testing::Test
{
protected:
    // Where the machine has a D2XX library of its own, the port would drive real hardware.
    void SetUp() override
    {
        if (HMODULE hLibrary = LoadLibraryA(D2XX_FILE))
        {
            FreeLibrary(hLibrary);
            GTEST_SKIP() << "this machine has a " D2XX_FILE " of its own";
        }
    }
};

TEST_F(FtdiNoLibraryTest, InitReportsTheLibraryThatCannotBeLoaded)
{
    CFTDI port;
    EXPECT_EQ(0, port.Init());
    EXPECT_EQ(0, port.IsInit());
    EXPECT_EQ(static_cast<unsigned>(FTDI_LIBRARY_ERROR), port.GetStatus()->GetState());
    EXPECT_STREQ(CANT_LOAD, port.GetStatus()->GetStateText());

    // Nothing was bound: every operation stays refused, with its own message.
    BYTE b = 0;
    DWORD dw = 0;
    EXPECT_EQ(0, port.Write(&b, 1, &dw));
    EXPECT_STREQ("FT_Write is not valid!", port.GetStatus()->GetStateText());
    EXPECT_EQ(0, port.Open(0));
    EXPECT_STREQ("FT_Open is not valid!", port.GetStatus()->GetStateText());
    EXPECT_EQ(0, port.Close());
    EXPECT_STREQ("FT_Close is not valid!", port.GetStatus()->GetStateText());
}

TEST_F(FtdiNoLibraryTest, DeviceResetKeepsTheUnusablePortAttached)
{
    CEventFosList events;
    CDevice device;
    EXPECT_EQ(0, device.Reset(PORT_FTDI, 0, &events));
    CEventFos event;
    ASSERT_EQ(1, events.PopMessage(event));
    EXPECT_STREQ("Supporting DLL is absent!", event.szMessage);
    EXPECT_EQ(0, events.PopMessage(event));
    EXPECT_EQ(static_cast<unsigned>(DV_OK), device.GetStatus().GetState());
    CStatus* pLow = device.GetStatus().GetLowPtr();
    ASSERT_NE(nullptr, pLow);
    EXPECT_STREQ("FTDI", pLow->GetObjectName());
    EXPECT_STREQ(CANT_LOAD, pLow->GetStateText());

    // Commands still go to that port, which refuses the frame.
    device.SetRepeat(1);
    EXPECT_EQ(0, device.SetType_R(3));
    EXPECT_EQ(static_cast<unsigned>(DV_ERR_SEND), device.GetStatus().GetState());
    EXPECT_STREQ("FT_Write is not valid!", pLow->GetStateText());
    device.ClosePort(); // Close is refused too; the port goes all the same
    EXPECT_EQ(nullptr, device.GetStatus().GetLowPtr());
}
