// The I/O module's control against the scripted DTM, the frame's own
// containers, recorder and dialog rules, and a recording shell: a test
// opens a function, calls Tick for time and reads the DTM's log, the
// frame's messages and the widgets.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <string>
#include <vector>

#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dlgs/grt/CGRTFrameCtrl.h"
#include "dlgs/tests/support/ComApartment.h"
#include "dlgs/tests/support/FakeBrenkDtm.h"
#include "frame/core/CFrameCore.h"
#include "frame/core/FrameDocuments.h"
#include "platform/ui/Shell.h"

namespace grttest {

using dlgstest::FakeBrenkDtm;

constexpr wchar_t InvokeId[] = L"6B1C2D3E-4F50-4B6C-9D7E-8F9A0B1C2D3E";
constexpr char CloseEntry[] = "closeGUI 6B1C2D3E-4F50-4B6C-9D7E-8F9A0B1C2D3E";

class RecordingShell : public zv7::ui::IShellHandler {
public:
    void OpenUrl(const QString& url) override { urls.push_back(url); }
    void ShowHelp(const QString& path, quint32 context) override { help.emplace_back(path, context); }
    std::vector<QString> urls;
    std::vector<std::pair<QString, quint32>> help;
};

class GRTControl : public ::testing::Test {
protected:
    dlgstest::ComApartment m_apartment;

    void SetUp() override
    {
        m_previousShell = zv7::ui::SetShellHandler(&m_shell);
        m_core = zv7::frame::CFrameCore::Create();
        m_core->SetSchemaFolder(fdttest::SchemaFolder().wstring());
        m_dtm = new FakeBrenkDtm;
        ASSERT_TRUE(m_core->AddFakeNode(L"GRT1", static_cast<IDtm*>(m_dtm.p)));
        m_dtm->container = m_core->Container(L"GRT1");
        m_dtm->texts = {{30309, L"Write failed"}, {30311, L"Print failed"}, {30312, L"Read failed"},
                        {30314, L"Offline"},      {30342, L"Print page"},   {30343, L"Print all"},
                        {30080, L"Terminals %s"}, {30220, L"Parameters"}};
        m_dtm->helpFile = L"/opt/zv7/help/ZV7GRT.chm";
        m_dtm->moduleType = L"ZV7-AI8-H";
        m_control = new CGRTFrameCtrl;
        QWidget* top = nullptr;
        ASSERT_EQ(m_control->CreateControlWindow(nullptr, &top), S_OK);
        top->show();
    }
    void TearDown() override
    {
        if (m_control && m_control->IsFunctionOpen()) {
            VARIANT_BOOL released = VARIANT_FALSE;
            m_control->PrepareToRelease(&released);
        }
        m_control.Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        zv7::ui::SetShellHandler(m_previousShell);
    }

    // Signal items "Signal 1", "Signal 2", ... with handles 11, 12, ...
    void GiveSignalItems(int count)
    {
        m_dtm->signalItems.clear();
        for (int i = 1; i <= count; ++i)
            m_dtm->signalItems.emplace_back(10 + i, L"Signal " + std::to_wstring(i));
    }
    // Init with the function; the DTM's connection state first.
    VARIANT_BOOL Open(LONG functionId, LONG connectionState = 1)
    {
        m_dtm->statuses = {T_IF_STATUS{0, 0, 1, connectionState, 0}};
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(m_control->Init(CComBSTR(InvokeId), CComBSTR(zv7::frame::BuildFunctionCall(functionId).c_str()),
                                  static_cast<IDtm*>(m_dtm.p), &result),
                  S_OK);
        return result;
    }
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_control->Tick();
    }
    std::size_t Messages(const std::string& text) const
    {
        return m_core->Recorder().Count({"IFrameEvents.OnErrorMessage", "GRT1", {{"text", text}}});
    }
    std::size_t AllMessages() const { return m_core->Recorder().Count({"IFrameEvents.OnErrorMessage", "GRT1", {}}); }
    std::size_t Logged(const std::string& entry) const
    {
        const auto log = m_dtm->LogEntries();
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), entry));
    }
    // Where the first entry starting with the text stands in the log.
    std::ptrdiff_t FirstIndex(const std::string& start) const
    {
        const auto log = m_dtm->LogEntries();
        const auto found =
            std::find_if(log.begin(), log.end(), [&](const std::string& entry) { return entry.rfind(start, 0) == 0; });
        return found == log.end() ? -1 : found - log.begin();
    }
    std::size_t Closes() const { return Logged(CloseEntry); }

    std::shared_ptr<zv7::frame::CFrameCore> m_core;
    RecordingShell m_shell;
    zv7::ui::IShellHandler* m_previousShell = nullptr;
    CComPtr<FakeBrenkDtm> m_dtm;
    CComPtr<CGRTFrameCtrl> m_control;
};

}  // namespace grttest
