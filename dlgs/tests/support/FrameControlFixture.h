// A module's frame control against the scripted DTM, the frame's own
// containers, recorder and dialog rules, and a recording shell: a test
// opens a function, calls Tick for time and reads the DTM's log, the
// frame's messages and the widgets. Each control's fixture names the node
// the DTM sits on, the invoke id the frame opens the control with, the
// function state the DTM reports, and scripts the DTM's texts.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dlgs/tests/support/ComApartment.h"
#include "dlgs/tests/support/FakeBrenkDtm.h"
#include "frame/core/CFrameCore.h"
#include "frame/core/FrameDocuments.h"
#include "platform/ui/Shell.h"

namespace dlgstest {

class RecordingShell : public zv7::ui::IShellHandler {
public:
    void OpenUrl(const QString& url) override { urls.push_back(url); }
    void ShowHelp(const QString& path, quint32 context) override { help.emplace_back(path, context); }
    std::vector<QString> urls;
    std::vector<std::pair<QString, quint32>> help;
};

template <class Control>
class FrameControlFixture : public ::testing::Test {
protected:
    // Node and invoke id are plain ASCII.
    FrameControlFixture(std::string node, std::string invokeId, LONG functionState)
        : m_node(std::move(node)), m_invokeId(std::move(invokeId)), m_functionState(functionState)
    {
    }

    ComApartment m_apartment;

    void SetUp() override
    {
        m_previousShell = zv7::ui::SetShellHandler(&m_shell);
        m_core = zv7::frame::CFrameCore::Create();
        m_core->SetSchemaFolder(fdttest::SchemaFolder().wstring());
        m_dtm = new FakeBrenkDtm;
        ASSERT_TRUE(m_core->AddFakeNode(Wide(m_node), static_cast<IDtm*>(m_dtm.p)));
        m_dtm->container = m_core->Container(Wide(m_node));
        ScriptDtm();
        m_control = new Control;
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
    // What the DTM answers besides its defaults, before the control is made.
    virtual void ScriptDtm() {}

    // Init with the function; the DTM's connection state first.
    VARIANT_BOOL Open(LONG functionId, LONG connectionState = 1)
    {
        m_dtm->statuses = {T_IF_STATUS{0, 0, m_functionState, connectionState, 0}};
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(m_control->Init(CComBSTR(Wide(m_invokeId).c_str()),
                                  CComBSTR(zv7::frame::BuildFunctionCall(functionId).c_str()),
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
        return m_core->Recorder().Count({"IFrameEvents.OnErrorMessage", m_node, {{"text", text}}});
    }
    std::size_t AllMessages() const { return m_core->Recorder().Count({"IFrameEvents.OnErrorMessage", m_node, {}}); }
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
    // The control's requests to be closed.
    std::size_t Closes() const { return Logged("closeGUI " + m_invokeId); }

    std::shared_ptr<zv7::frame::CFrameCore> m_core;
    RecordingShell m_shell;
    zv7::ui::IShellHandler* m_previousShell = nullptr;
    CComPtr<FakeBrenkDtm> m_dtm;
    CComPtr<Control> m_control;

private:
    static std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

    std::string m_node;
    std::string m_invokeId;
    LONG m_functionState;
};

}  // namespace dlgstest
