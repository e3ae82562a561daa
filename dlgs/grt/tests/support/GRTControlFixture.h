// The I/O module's control on node "GRT1" of the frame's own core, with the
// texts of the control's messages, print menu and tree, its help file and
// module type scripted.
#pragma once

#include <string>

#include "dlgs/grt/CGRTFrameCtrl.h"
#include "dlgs/tests/support/FrameControlFixture.h"

namespace grttest {

using dlgstest::FakeBrenkDtm;

class GRTControl : public dlgstest::FrameControlFixture<CGRTFrameCtrl> {
protected:
    GRTControl() : FrameControlFixture("GRT1", "6B1C2D3E-4F50-4B6C-9D7E-8F9A0B1C2D3E", 1) {}

    void ScriptDtm() override
    {
        m_dtm->texts = {{30309, L"Write failed"}, {30311, L"Print failed"}, {30312, L"Read failed"},
                        {30314, L"Offline"},      {30342, L"Print page"},   {30343, L"Print all"},
                        {30080, L"Terminals %s"}, {30220, L"Parameters"}};
        m_dtm->helpFile = L"/opt/zv7/help/ZV7GRT.chm";
        m_dtm->moduleType = L"ZV7-AI8-H";
    }

    // Signal items "Signal 1", "Signal 2", ... with handles 11, 12, ...
    void GiveSignalItems(int count)
    {
        m_dtm->signalItems.clear();
        for (int i = 1; i <= count; ++i)
            m_dtm->signalItems.emplace_back(10 + i, L"Signal " + std::to_wstring(i));
    }
};

}  // namespace grttest
