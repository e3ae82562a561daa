// The frame application as the DTM's core services meet it: one container
// object that also offers the frame's events and audit trail, recording
// the error messages and the audit-trail calls it receives.
#pragma once

#include "common/helperclass/CThread.h"
#include "common/helperclass/IDtmFrameProperties.h"
#include "common/helperclass/ILanguageResources.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/fdt/IFrameAuditTrail.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameEvents.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace helperclass_test {

// Since one object implements all three interfaces, a caller holding just the container can query
// it for IFrameEvents and reach the same recorder. Error messages may arrive on worker threads and
// are locked; the audit records are plain members, to be read when no audit call is running.
class FakeFrame final
    : public zv7::com::ComObject<FakeFrame, zv7::com::DispatchImpl<IFrameContainer>,
                                 zv7::com::DispatchImpl<IFrameEvents>, zv7::com::DispatchImpl<IFrameAuditTrail>> {
public:
    // Answers of the audit trail.
    HRESULT beginStatus = S_OK;
    // Independent of beginStatus, so a test can combine a successful call with a refusal, or a
    // failing HRESULT with either result.
    VARIANT_BOOL beginResult = VARIANT_TRUE;
    HRESULT addEventStatus = S_OK;
    HRESULT endStatus = S_OK;
    VARIANT_BOOL endResult = VARIANT_TRUE;

    std::vector<std::wstring> ErrorMessages()
    {
        // Returns a copy made under the lock, so the caller can walk it while a worker adds
        // messages. A message still on its way is absent; destroying the FakeLanguageResources
        // that sent it waits for its delivery.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_errorMessages;
    }
    // "Begin TAG", "AddEvent TAG", "End TAG" in call order.
    std::vector<std::wstring> auditCalls;
    // Entry n belongs to the n-th AddEvent in auditCalls; Begin and End add nothing here.
    std::vector<std::wstring> auditDocuments;

    // IFrameAuditTrail
    HRESULT Begin(BSTR systemTag, VARIANT_BOOL* result) override
    {
        // Recorded before the configured answer is returned, so refused and failed calls appear in
        // the list too.
        auditCalls.push_back(L"Begin " + std::wstring(systemTag));
        *result = beginResult;
        return beginStatus;
    }
    HRESULT AddEvent(BSTR systemTag, BSTR document) override
    {
        auditCalls.push_back(L"AddEvent " + std::wstring(systemTag));
        auditDocuments.emplace_back(document);
        return addEventStatus;
    }
    HRESULT End(BSTR systemTag, VARIANT_BOOL* result) override
    {
        auditCalls.push_back(L"End " + std::wstring(systemTag));
        *result = endResult;
        return endStatus;
    }

    // IFrameEvents
    HRESULT OnErrorMessage(BSTR systemTag, BSTR text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_errorMessages.push_back(std::wstring(systemTag) + L": " + std::wstring(text));
        return S_OK;
    }
    // This and the following event methods exist to complete the interface; they leave no trace in
    // the records.
    HRESULT OnParameterChanged(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT OnProgress(BSTR, BSTR, SHORT, SHORT) override { return E_NOTIMPL; }
    HRESULT OnUploadFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnDownloadFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnGUIClosed(BSTR) override { return E_NOTIMPL; }
    HRESULT OnFunctionChanged(BSTR) override { return E_NOTIMPL; }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT OnPrint(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT OnOnlineStateChanged(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnPreparedToRelease(BSTR) override { return E_NOTIMPL; }
    HRESULT OnPreparedToReleaseCommunication(BSTR) override { return E_NOTIMPL; }
    HRESULT OnInvokedFunctionFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnScanResponse(BSTR, BSTR) override { return E_NOTIMPL; }

    // IFrameContainer
    HRESULT SaveRequest(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    // The output is not written, so a caller has to look at the HRESULT before using it.
    HRESULT LockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT UnlockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetXmlSchemaPath(BSTR*) override { return E_NOTIMPL; }

private:
    std::mutex m_mutex;
    std::vector<std::wstring> m_errorMessages;
};

// The DTM's holder of the frame's container, with the container parked in
// the global interface table as the DTM keeps it.
class FakeDtmProperties : public IDtmFrameProperties {
public:
    explicit FakeDtmProperties(IFrameContainer* container)
    {
        // Without a container nothing is registered and the cookie stays 0, which makes
        // GetContainer return an empty pointer.
        if (container)
            zv7::com::GlobalInterfaceTable()->RegisterInterfaceInGlobal(container, IID_IFrameContainer, &m_cookie);
    }
    ~FakeDtmProperties() override
    {
        // The table holds its own reference to the container; without revoking it the frame object
        // would outlive the test.
        if (m_cookie)
            zv7::com::GlobalInterfaceTable()->RevokeInterfaceFromGlobal(m_cookie);
    }
    // Fetches the pointer from the table on each call, so a worker thread gets one valid for its
    // own apartment rather than borrowing another thread's.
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
    // Keeps a reference to properties, which must outlive this object because the workers use it
    // until the destructor has waited for them.
    FakeLanguageResources(IDtmFrameProperties& properties, BYTE language)
        : m_properties(properties), m_language(language)
    {
        // Keys are the text id plus 10000 times the language: 304 is the text for language 0,
        // 10304 the same text for language 1.
        m_texts[304] = L"Fehlende Nutzerrechte f\u00fcr diese Aktion";
        m_texts[10304] = L"Current user has no access rights";
    }
    ~FakeLanguageResources() override
    {
        // Workers run Deliver on this object, so they must finish before its members are
        // destroyed.
        for (auto& worker : m_workers)
            worker->Wait();
    }
    BYTE GetLanguage() override { return m_language; }
    bool sendOnErrorMessage(LONG textId) override
    {
        // For textId 304 and language 1 the key is 304 + 10000 = 10304, the English text.
        auto text = m_texts.find(textId + 10000 * m_language);
        // An id without a text still reports true, but starts no worker and sends nothing to the
        // frame.
        if (text == m_texts.end())
            return true;
        auto worker = std::make_unique<CThread>();
        Corvel::Delegate1<FakeLanguageResources, void, void*> work(this, &FakeLanguageResources::Deliver);
        // The worker gets a heap copy of the text, which Deliver takes over. The call does not
        // wait for delivery, so true says nothing about whether the frame has received the
        // message.
        if (worker->Start(work, new CComBSTR(text->second.c_str())))
            m_workers.push_back(std::move(worker));
        return true;
    }

private:
    void Deliver(void* argument)
    {
        // Takes ownership first, so the text is freed even when there is no container or it offers
        // no events.
        std::unique_ptr<CComBSTR> text(static_cast<CComBSTR*>(argument));
        CComPtr<IFrameContainer> container = m_properties.GetContainer();
        CComPtr<IFrameEvents> events;
        if (container && SUCCEEDED(container->QueryInterface(&events)))
            events->OnErrorMessage(m_properties.GetSystemTag(), *text);
    }

    IDtmFrameProperties& m_properties;
    BYTE m_language;
    std::map<LONG, std::wstring> m_texts;
    // Started workers stay here until destruction; holding them by pointer keeps each CThread at a
    // fixed address while the vector grows.
    std::vector<std::unique_ptr<CThread>> m_workers;
};

}  // namespace helperclass_test
