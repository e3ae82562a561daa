/*
 * Looks up texts in a string table by id and language, and reports error messages to the frame on
 * worker threads. sendOnErrorMessage loads a text and passes it to sendOnErrorMessageText, which
 * packs it with the frame's container and the system tag and starts ErrorMessageThread. The sender
 * does not wait for the frame, and m_messageThreads keeps this object alive until its workers are
 * done.
 */
#include "dtmcore/CLanguageResources.h"

#include "common/helperclass/CThread.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameEvents.h"

#include <cwchar>
#include <memory>
#include <string>

// What a message worker needs, taken when the message is sent, so that the
// worker never reaches back into a DTM that is being released.
struct CLanguageResources::T_ERROR_MESSAGE {
    // Stays null when no frame properties are set; the worker then ends without a call.
    CComPtr<IFrameContainer> container;
    CComBSTR systemTag;
    CComBSTR text;
};

CLanguageResources::CLanguageResources() : CLanguageResources(GetModuleStringTable()) { }

CLanguageResources::CLanguageResources(const T_STRING_TABLE* strings) : m_strings(strings) { }

CLanguageResources::~CLanguageResources()
{
    m_messageThreads.WaitForZero();
}

bool CLanguageResources::LoadText(LONG id, CComBSTR* text)
{
    try {
        if (!text || !m_strings)
            return false;
        // Each language has its ids shifted by a fixed step: language 0 uses the id as it stands,
        // language 2 adds two steps.
        const wchar_t* found = m_strings->Find(id + LanguageIdStep * m_language.load());
        if (!found || *found == 0)
            return false;
        const std::size_t length = std::wcslen(found);
        // A text of TextBufferSize characters or more is cut to TextBufferSize - 1.
        const std::wstring cut(found, length < TextBufferSize ? length : TextBufferSize - 1);
        *text = cut.c_str();
        return true;
    } catch (...) {
        return false;
    }
}

bool CLanguageResources::sendOnErrorMessage(LONG textId)
{
    CComBSTR text;
    // An id without a text sends nothing, and the result is still true.
    if (LoadText(textId, std::addressof(text)))
        sendOnErrorMessageText(text);
    return true;
}

bool CLanguageResources::sendOnErrorMessageText(BSTR text)
{
    try {
        auto message = std::make_unique<T_ERROR_MESSAGE>();
        message->text = text;
        if (IDtmFrameProperties* properties = m_properties.load()) {
            message->container = properties->GetContainer();
            message->systemTag = properties->GetSystemTag();
        }
        // Counted before the start, or a fast worker could count down first.
        m_messageThreads.Increment();
        CThread worker;
        Corvel::Delegate1<CLanguageResources, void, void*> work(this, &CLanguageResources::ErrorMessageThread);
        // The message passes to the worker only when the start succeeds; otherwise the unique_ptr
        // frees it.
        if (worker.Start(work, message.get()))
            message.release();
        else
            m_messageThreads.Decrement();
        worker.Close();
    } catch (...) {
    }
    return true;
}

void CLanguageResources::ErrorMessageThread(void* argument)
{
    std::unique_ptr<T_ERROR_MESSAGE> message(static_cast<T_ERROR_MESSAGE*>(argument));
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    try {
        CComPtr<IFrameEvents> events;
        if (message->container &&
            SUCCEEDED(message->container->QueryInterface(IID_IFrameEvents, reinterpret_cast<void**>(&events))) &&
            events)
            events->OnErrorMessage(message->systemTag, message->text);
    } catch (...) {
    }
    // The container must be released before CoUninitialize ends COM on this thread.
    message.reset();
    if (SUCCEEDED(com))
        CoUninitialize();
    // The last touch of this object: its destructor waits for the count.
    m_messageThreads.Decrement();
}
