/*
 * Builds a small Qt window on request and records what its host does to it in one process-wide
 * record. CreateControlWindow normally comes before Init, which notes the size of the surrounding
 * window; without a window that size stays invalid. The window is deleted with the control unless
 * its parent has already done so.
 */
#include "frame/tests/support/CStubControl.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "frame/core/FrameDocuments.h"

namespace zv7::frametest {

StubControlStats& StubStats()
{
    static StubControlStats stats;
    return stats;
}

CStubControl::CStubControl()
{
    ++StubStats().made;
}

CStubControl::~CStubControl()
{
    ++StubStats().destroyed;
    // The QPointer turns null when the parent deletes the widget first, so nothing is deleted
    // twice.
    delete m_top.data();
}

HRESULT CStubControl::CreateControlWindow(QWidget* parent, QWidget** top)
{
    if (top == nullptr)
        return E_POINTER;
    // A second window is refused while the first one lives.
    if (m_top)
        return E_UNEXPECTED;
    m_top = new QWidget(parent);
    m_top->setObjectName(QStringLiteral("stub"));
    m_top->resize(kStubWidth, kStubHeight);
    m_top->setAutoFillBackground(true);
    auto* button = new QPushButton(QStringLiteral("Press"), m_top);
    button->setObjectName(QStringLiteral("7"));
    button->setGeometry(10, 10, 90, 24);
    auto* label = new QLabel(QStringLiteral("waiting"), m_top);
    label->setObjectName(QStringLiteral("8"));
    label->setGeometry(10, 50, 200, 20);
    QObject::connect(button, &QPushButton::clicked, label, [label] { label->setText(QStringLiteral("pressed")); });
    *top = m_top;
    return S_OK;
}

HRESULT CStubControl::Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    ++StubStats().inits;
    {
        // The counters are atomic; the string and the size need the lock.
        std::lock_guard<std::mutex> guard(StubStats().lock);
        StubStats().invokeId = invokeId ? invokeId : L"";
        StubStats().windowAtInit = m_top && m_top->window() ? m_top->window()->size() : QSize();
    }
    // With a DTM present, function 9001 is accepted and 9002 refused; an unreadable call is
    // refused too.
    const auto id = zv7::frame::ReadFunctionCallId(functionCall ? functionCall : L"");
    *result = dtm != nullptr && id && *id != kStubRefusedFunction ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CStubControl::PrepareToRelease(VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    ++StubStats().releases;
    *result = VARIANT_TRUE;
    return S_OK;
}

}  // namespace zv7::frametest
