// Shared fixture of the FTDI port tests: the fake D2XX library, loaded and reset for each test.
#pragma once

#include "port/FTDI.h"
#include "tests/port/fake_d2xx/FakeD2xxControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class FtdiFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_fake.Load()) << "the fake " FAKE_D2XX_FILE " is not beside the test";
        m_fake.Reset();
    }

    // Binds the library and opens device 0; NewCalls then starts after these calls.
    void OpenPort(CFTDI& port)
    {
        ASSERT_EQ(1, port.Init());
        ASSERT_EQ(1, port.Open(0));
        Mark();
    }

    void Mark() { m_nMark = m_fake.Calls().size(); }
    std::vector<std::string> NewCalls() const
    {
        std::vector<std::string> calls = m_fake.Calls();
        return std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(m_nMark),
                                        calls.end());
    }

    static std::string Text(CPort& port) { return port.GetStatus()->GetStateText(); }
    static unsigned State(CPort& port) { return port.GetStatus()->GetState(); }

    CFakeD2xx m_fake;
    size_t m_nMark = 0;
};
