// The simulator's programmer on a line in virtual time: its replies laid on its paced wire, each
// byte brought to the host under an arrival model.
#pragma once

#include "sim/SimProgrammer.h"
#include "sim/SimWire.h"
#include "tests/support/VirtualLine.h"

#include <string>
#include <vector>

class CPacedProgrammer : public CVirtualLine
{
public:
    CPacedProgrammer(CLineClock& clock, const CArrival& arrival, EStyle eStyle,
                     const CSimConfig& config);

    CSimProgrammer& Sim() { return m_sim; }

    std::vector<BYTE> m_statuses; // the programmer's answer to every poll it received
    std::string m_faulted;        // the command letter of every request a fault changed

protected:
    void OnRequest(const std::string& strFrame, uint64_t nUs) override;
    void TakeWire(uint64_t nUs, std::vector<CLineByte>& out) override;
    uint64_t NextWire() override { return m_wire.NextAt(); }

private:
    CSimProgrammer m_sim;
    CSimWire m_wire;
    std::vector<CSimByte> m_taken;
};
