// The frame application around one DTM, as far as the core services call it:
// a container that also offers the frame's events and topology, answers as
// the test sets it and records every call in order. The topology hands out
// one child object per system tag.
//
// A small stand-in until the frame core's own containers are at hand.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/fdt/IFrameTopology.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace dtmcore_test {

// Plays the container, events and topology interfaces on one object, so calls through any of them
// land in a single ordered list. Container requests pass through Answered, which records and then
// replies from a preset Answer; parameter changes and error messages go straight to Record; the
// other recorded events go through Event, which answerEvents switches on. A test sets answers and
// children first, lets the DTM call in, then reads Calls or CallsOf.
class RecordingFrame final
    : public zv7::com::ComObject<RecordingFrame, zv7::com::DispatchImpl<IFrameContainer>,
                                 zv7::com::DispatchImpl<IFrameEvents>, zv7::com::DispatchImpl<IFrameTopology>> {
public:
    // Status and result are independent: S_OK with VARIANT_FALSE is a call that worked but was
    // refused, while a failing status still delivers the result.
    struct Answer {
        HRESULT status = S_OK;
        VARIANT_BOOL result = VARIANT_TRUE;
    };
    Answer lockAnswer;
    Answer unlockAnswer;
    Answer saveAnswer;
    // Anything but S_OK makes GetDtmForSystemTag return this status with a null object, even for a
    // tag that has a child.
    HRESULT childAnswer = S_OK;
    // The schema folder the container names; empty: none (E_NOTIMPL).
    std::wstring schemaFolder;
    // Events that only a DTM object sends are recorded and answered S_OK
    // when set; otherwise they answer E_NOTIMPL unrecorded.
    bool answerEvents = false;
    // Takes effect only while answerEvents is set; otherwise OnFunctionChanged answers E_NOTIMPL.
    HRESULT functionChangedAnswer = S_OK;

    // "Method TAG[ TEXT]" in call order.
    std::vector<std::wstring> Calls()
    {
        // Returns a copy made under the lock, so a test can walk it while other threads go on
        // recording.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::vector<std::wstring> CallsOf(const std::wstring& method)
    {
        std::vector<std::wstring> found;
        // The match is anchored at the start and includes the space after the name, so
        // "OnPreparedToRelease" does not pick up "OnPreparedToReleaseCommunication TAG".
        for (const auto& call : Calls())
            if (call.rfind(method + L" ", 0) == 0 || call == method)
                found.push_back(call);
        return found;
    }
    // The child objects handed out by the topology, by system tag.
    void AddChild(const std::wstring& systemTag, IUnknown* child) { m_children[systemTag] = child; }

    // IFrameContainer
    HRESULT SaveRequest(BSTR systemTag, VARIANT_BOOL* result) override
    {
        return Answered(L"SaveRequest", systemTag, saveAnswer, result);
    }
    HRESULT LockDataSet(BSTR systemTag, VARIANT_BOOL* result) override
    {
        return Answered(L"LockDataSet", systemTag, lockAnswer, result);
    }
    HRESULT UnlockDataSet(BSTR systemTag, VARIANT_BOOL* result) override
    {
        return Answered(L"UnlockDataSet", systemTag, unlockAnswer, result);
    }
    HRESULT GetXmlSchemaPath(BSTR* path) override
    {
        // The question leaves no entry in the call list. The folder is checked before the pointer,
        // so with no folder set even a null path gets E_NOTIMPL. On success the caller owns the
        // returned string and frees it.
        if (schemaFolder.empty())
            return E_NOTIMPL;
        if (!path)
            return E_POINTER;
        *path = SysAllocString(schemaFolder.c_str());
        return S_OK;
    }

    // IFrameEvents
    HRESULT OnParameterChanged(BSTR systemTag, BSTR document) override
    {
        // Recorded whatever answerEvents says, as is OnErrorMessage.
        return Record(L"OnParameterChanged", systemTag, document);
    }
    HRESULT OnErrorMessage(BSTR systemTag, BSTR text) override { return Record(L"OnErrorMessage", systemTag, text); }
    // "OnProgress TAG PERCENT SHOW"
    HRESULT OnProgress(BSTR systemTag, BSTR, SHORT percent, SHORT show) override
    {
        return Event(L"OnProgress", systemTag, std::to_wstring(percent) + L" " + std::to_wstring(show));
    }
    HRESULT OnUploadFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    // "OnDownloadFinished INVOKEID SUCCESS"
    HRESULT OnDownloadFinished(BSTR invokeId, VARIANT_BOOL success) override
    {
        // VARIANT_TRUE is -1, so a success under invoke id "7" is recorded as "OnDownloadFinished
        // 7 -1" and a failure as "OnDownloadFinished 7 0".
        return Event(L"OnDownloadFinished", invokeId, std::to_wstring(success));
    }
    HRESULT OnGUIClosed(BSTR) override { return E_NOTIMPL; }
    HRESULT OnFunctionChanged(BSTR systemTag) override
    {
        // S_OK from Event means the call was recorded; only then does the preset answer replace
        // it.
        const HRESULT hr = Event(L"OnFunctionChanged", systemTag, L"");
        return hr == S_OK ? functionChangedAnswer : hr;
    }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT OnPrint(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online) override
    {
        return Event(L"OnOnlineStateChanged", systemTag, std::to_wstring(online));
    }
    HRESULT OnPreparedToRelease(BSTR systemTag) override { return Event(L"OnPreparedToRelease", systemTag, L""); }
    HRESULT OnPreparedToReleaseCommunication(BSTR systemTag) override
    {
        return Event(L"OnPreparedToReleaseCommunication", systemTag, L"");
    }
    HRESULT OnInvokedFunctionFinished(BSTR invokeId, VARIANT_BOOL result) override
    {
        return Event(L"OnInvokedFunctionFinished", invokeId, std::to_wstring(result));
    }
    HRESULT OnScanResponse(BSTR, BSTR) override { return E_NOTIMPL; }

    // IFrameTopology
    HRESULT GetParentNodes(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetChildNodes(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT GetDtmForSystemTag(BSTR systemTag, IUnknown** dtm) override
    {
        // Recorded before the pointer check, so a call that ends in E_POINTER is listed too.
        Record(L"GetDtmForSystemTag", systemTag, nullptr);
        if (!dtm)
            return E_POINTER;
        *dtm = nullptr;
        // An unknown tag is no failure: the caller gets childAnswer, S_OK by default, with a null
        // object, and has to test the pointer as well as the status. A null tag is looked up as
        // the empty one.
        auto child = m_children.find(systemTag ? systemTag : L"");
        if (childAnswer == S_OK && child != m_children.end())
            child->second.CopyTo(dtm);
        return childAnswer;
    }
    HRESULT Reserved6() override { return E_NOTIMPL; }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* result) override
    {
        // Only notes the release: the child stays in m_children, so the same tag can be fetched
        // again afterwards.
        Record(L"ReleaseDtmForSystemTag", systemTag, nullptr);
        if (result)
            *result = VARIANT_TRUE;
        return S_OK;
    }

private:
    HRESULT Event(const wchar_t* method, BSTR systemTag, const std::wstring& text)
    {
        if (!answerEvents)
            return E_NOTIMPL;
        // A null tag counts as empty and leaves "Method " with its trailing space, which CallsOf
        // still finds.
        std::wstring call = std::wstring(method) + L" " + (systemTag ? systemTag : L"");
        // Empty text adds nothing, so calls without a payload end at the tag.
        if (!text.empty())
            call += L" " + text;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
        return S_OK;
    }
    HRESULT Answered(const wchar_t* method, BSTR systemTag, const Answer& answer, VARIANT_BOOL* result)
    {
        Record(method, systemTag, nullptr);
        if (result)
            *result = answer.result;
        return answer.status;
    }
    HRESULT Record(const wchar_t* method, BSTR systemTag, BSTR text)
    {
        std::wstring call = std::wstring(method) + L" " + (systemTag ? systemTag : L"");
        // Only a null text is left out; an empty but non-null one still adds the separating space,
        // unlike in Event.
        if (text)
            call += L" " + std::wstring(text);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
        return S_OK;
    }

    // Guards m_calls alone. The answers, the flags and m_children are read without it, so set them
    // before other threads call in.
    std::mutex m_mutex;
    std::vector<std::wstring> m_calls;
    // Holds a reference to each child until its tag is given another object or the frame is
    // destroyed.
    std::map<std::wstring, CComPtr<IUnknown>> m_children;
};

}  // namespace dtmcore_test
