// The frame's stub user interface: a control of fixed natural size with a
// button "7" that writes "pressed" into label "8". One function it
// refuses at Init. What the frame did to it is counted in StubStats, so
// tests that load it as a library and tests that link it read the same.
#pragma once

#include <QPointer>
#include <QSize>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/ui/IWidgetControl.h"

class QWidget;

namespace zv7::frametest {

constexpr const wchar_t* kStubControlProgId = L"ZV7Test.StubControl";
// The functions of the frame's test DTM that open the stub; the second is
// refused at Init.
constexpr long kStubFunction = 9001;
constexpr long kStubRefusedFunction = 9002;
constexpr int kStubWidth = 320;
constexpr int kStubHeight = 180;

struct StubControlStats {
    std::atomic<int> made{0};
    std::atomic<int> inits{0};
    std::atomic<int> releases{0};
    std::atomic<int> destroyed{0};
    std::mutex lock;
    std::wstring invokeId;
    QSize windowAtInit;
};
StubControlStats& StubStats();

class CStubControl final
    : public zv7::com::ComObject<CStubControl, zv7::com::DispatchImpl<IDtmActiveXControl>, IWidgetControl> {
public:
    CStubControl();
    ~CStubControl() override;

    HRESULT CreateControlWindow(QWidget* parent, QWidget** top) override;
    HRESULT Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result) override;
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override;

private:
    QPointer<QWidget> m_top;
};

}  // namespace zv7::frametest
