// The simulator's programmer behind a virtual-time line.
#include "tests/sim/PacedProgrammer.h"

CPacedProgrammer::CPacedProgrammer(CLineClock& clock, const CArrival& arrival, EStyle eStyle,
                                   const CSimConfig& config)
    : CVirtualLine(clock, arrival, eStyle), m_sim(config), m_wire(arrival.PaceUs())
{
}

void CPacedProgrammer::OnRequest(const std::string& strFrame, uint64_t nUs)
{
    std::vector<CSimAction> actions;
    const int nBusyLeft = m_sim.BusyLeft();
    m_sim.Feed(strFrame, actions);
    // A lone 'v' is GetDataKQ once the line stays quiet; the device sends nothing until it has
    // the reply, so the gap comes.
    if (strFrame == "v")
        m_sim.OnGap(actions);
    for (const CSimAction& action : actions)
    {
        if (action.m_eType != CSimAction::ACT_FRAME)
            continue;
        if (action.m_cCommand == 'S')
            m_statuses.push_back(nBusyLeft > 0 ? m_sim.Config().m_nBusy
                                               : m_sim.Config().m_nOutcome);
        if (!action.m_strFaults.empty())
            m_faulted.push_back(action.m_cCommand);
        m_wire.Answer(action, nUs);
    }
}

void CPacedProgrammer::TakeWire(uint64_t nUs, std::vector<CLineByte>& out)
{
    m_taken.clear();
    m_wire.TakeUntil(nUs, m_taken);
    for (const CSimByte& b : m_taken)
    {
        CLineByte line;
        line.nWireUs = b.nAtUs;
        line.nArriveUs = b.nAtUs;
        line.c = b.c;
        line.nTag = b.nRequest;
        out.push_back(line);
    }
}
