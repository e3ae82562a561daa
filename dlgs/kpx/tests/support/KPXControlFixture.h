// The central module's control on node "KPX1" of the frame's own core, with
// the texts of the control's messages and print menu scripted.
#pragma once

#include "dlgs/kpx/CKPXFrameCtrl.h"
#include "dlgs/tests/support/FrameControlFixture.h"

namespace kpxtest {

using dlgstest::FakeBrenkDtm;

class KPXControl : public dlgstest::FrameControlFixture<CKPXFrameCtrl> {
protected:
    KPXControl() : FrameControlFixture("KPX1", "5A0B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D", 0) {}

    void ScriptDtm() override
    {
        m_dtm->texts = {{30311, L"Write refused"},  {30312, L"Read failed"},     {30314, L"Offline"},
                        {30323, L"Upload refused"}, {30342, L"Print page"},      {30343, L"Print all"},
                        {30347, L"Out of range %s ... %s"}};
    }
};

}  // namespace kpxtest
