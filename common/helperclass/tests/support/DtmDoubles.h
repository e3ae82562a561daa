// The parts of a DTM around its core services, for tests that play the
// frame with the frame core: the holder of the frame's container and the
// language texts. The frame's calls are read from the core's recorder.
#pragma once

#include "common/helperclass/CThread.h"
#include "common/helperclass/IDtmFrameProperties.h"
#include "common/helperclass/ILanguageResources.h"
#include "frame/core/CFrameCore.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameEvents.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace helperclass_test {

// "TAG: TEXT" for each error message the frame received, in order.
inline std::vector<std::wstring> ErrorMessages(zv7::frame::CFrameCore& frame)
{
    std::vector<std::wstring> messages;
    for (const zv7::frame::FrameEvent& event : frame.Recorder().Events())
        if (event.dir == "in" && event.method == "OnErrorMessage")
            messages.push_back(zv7::frame::Widen(event.tag + ": " + event.Arg("text")));
    return messages;
}

// The DTM's holder of the frame's container, with the container parked in
// the global interface table as the DTM keeps it.
class FakeDtmProperties : public IDtmFrameProperties {
public:
    explicit FakeDtmProperties(IFrameContainer* container)
    {
        if (container)
            zv7::com::GlobalInterfaceTable()->RegisterInterfaceInGlobal(container, IID_IFrameContainer, &m_cookie);
    }
    ~FakeDtmProperties() override
    {
        if (m_cookie)
            zv7::com::GlobalInterfaceTable()->RevokeInterfaceFromGlobal(m_cookie);
    }
    CComPtr<IFrameContainer> GetContainer() override
    {
        CComPtr<IFrameContainer> container;
        if (m_cookie)
            zv7::com::GlobalInterfaceTable()->GetInterfaceFromGlobal(m_cookie, IID_IFrameContainer,
                                                                     reinterpret_cast<void**>(&container));
        return container;
    }
    CComBSTR GetSystemTag() override { return CComBSTR(L"KPX1"); }

private:
    DWORD m_cookie = 0;
};

// The deliverable's language texts: the denial text in both languages, and
// error messages delivered to the frame on a worker of their own.
class FakeLanguageResources : public ILanguageResources {
public:
    FakeLanguageResources(IDtmFrameProperties& properties, BYTE language)
        : m_properties(properties), m_language(language)
    {
        m_texts[304] = L"Fehlende Nutzerrechte f\u00fcr diese Aktion";
        m_texts[10304] = L"Current user has no access rights";
    }
    ~FakeLanguageResources() override
    {
        for (auto& worker : m_workers)
            worker->Wait();
    }
    BYTE GetLanguage() override { return m_language; }
    bool sendOnErrorMessage(LONG textId) override
    {
        auto text = m_texts.find(textId + 10000 * m_language);
        if (text == m_texts.end())
            return true;
        auto worker = std::make_unique<CThread>();
        Corvel::Delegate1<FakeLanguageResources, void, void*> work(this, &FakeLanguageResources::Deliver);
        if (worker->Start(work, new CComBSTR(text->second.c_str())))
            m_workers.push_back(std::move(worker));
        return true;
    }

private:
    void Deliver(void* argument)
    {
        std::unique_ptr<CComBSTR> text(static_cast<CComBSTR*>(argument));
        CComPtr<IFrameContainer> container = m_properties.GetContainer();
        CComPtr<IFrameEvents> events;
        if (container && SUCCEEDED(container->QueryInterface(&events)))
            events->OnErrorMessage(m_properties.GetSystemTag(), *text);
    }

    IDtmFrameProperties& m_properties;
    BYTE m_language;
    std::map<LONG, std::wstring> m_texts;
    std::vector<std::unique_ptr<CThread>> m_workers;
};

}  // namespace helperclass_test
