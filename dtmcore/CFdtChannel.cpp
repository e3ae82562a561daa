/*
 * Implements the channel object that the frame talks to, and passes its calls on to the
 * communication, the channel parameter, the XML messages and the child topology. SetContext
 * supplies these helpers, and Admitted hands each call a private copy of them, or an empty one
 * when a helper is missing or the state machine forbids the operation. An admitted call then
 * checks its arguments, delegates, and in many methods reports success to the state machine
 * through Transition; the connect, disconnect, transaction and abort requests make no Transition
 * here. The mutex guards only the stored context and is not held while a request is carried out.
 */
#include "dtmcore/CFdtChannel.h"

#include "common/xmlhelperclass/ChannelParameterElements.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CDtmInformation.h"
#include "dtmcore/CDtmParameter.h"
#include "dtmcore/RefusedCall.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/FreeThreadedMarshaler.h"
#include "platform/fdt/IFrameTopology.h"

#include <string>
#include <thread>

namespace {

using dtmcore::Refused;

// A CComBSTR without text holds a null pointer, from which a std::wstring must not be built, so it
// becomes empty text here.
std::wstring TextOf(const CComBSTR& text)
{
    return text.m_str ? text.m_str : L"";
}

}  // namespace

// Passes the communication into the channel's ownership, as FinalRelease deletes it; the other
// eight objects are only borrowed and must outlive their use here. Null pointers are stored
// without complaint, but Admitted then refuses every operation. On false nothing was stored.
bool CFdtChannel::SetContext(CChannelCommunication* communication, CFDTChannelParameter* parameter,
                             IDtmFrameProperties* properties, FDTXMLMsg* xmlMsg, CDtmInformation* information,
                             CStatemachine* stateMachine, CChildTopology* childTopology, ILanguageResources* language,
                             CDtmParameter* dataSet)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_context = Context{communication, parameter,     properties, xmlMsg, information,
                            stateMachine,  childTopology, language,   dataSet};
        return true;
    } catch (...) {
        return false;
    }
}

// The free-threaded marshaler is aggregated with this object as its outer unknown. Threads of
// other apartments in the same process then call the channel directly, without a proxy, so its
// methods can run at the same time on several threads.
HRESULT CFdtChannel::FinalConstruct()
{
    return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_marshaler);
}

void CFdtChannel::FinalRelease()
{
    // Abort threads hold a reference: none can still use the communication.
    {
        // The communication is destroyed with the mutex held. Its destructor must not call back
        // into a channel method that goes through Admitted, because std::mutex cannot be locked
        // twice by one thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        delete m_context.communication;
        m_context = Context();
    }
    // This is the marshaler's own inner reference from FinalConstruct, so it is given back here
    // and not through QueryInterface.
    if (m_marshaler) {
        m_marshaler->Release();
        m_marshaler = nullptr;
    }
}

HRESULT CFdtChannel::QueryOtherInterface(REFIID riid, void** ppv)
{
    // IMarshal is answered by the aggregated marshaler, which is what makes the direct
    // cross-apartment calls work. For any other id the output is cleared, so ppv must be a valid
    // pointer.
    if (riid == IID_IMarshal && m_marshaler)
        return m_marshaler->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CFdtChannel::InterfaceSupportsErrorInfo(REFIID riid)
{
    // Only IFdtChannel is announced as giving error information; for the communication, topology
    // and scan interfaces the answer is S_FALSE.
    return riid == IFdtChannel::iid ? S_OK : S_FALSE;
}

// The gate in front of the interface methods. It returns either a complete context or an empty
// one, so callers need to test just one pointer, context.parameter. The copy keeps one consistent
// set for the whole call but does not keep the objects alive; for the communication that is done
// by the caller's reference to the channel.
CFdtChannel::Context CFdtChannel::Admitted(LONG operation)
{
    Context context;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        context = m_context;
    }
    // The null tests must stay in front of IsAllowed, which is called through one of the tested
    // pointers. The state machine is asked after the mutex has been released.
    if (!context.communication || !context.parameter || !context.properties || !context.xmlMsg ||
        !context.information || !context.stateMachine || !context.childTopology || !context.language ||
        !context.dataSet || !context.stateMachine->IsAllowed(operation))
        return Context();
    return context;
}

// IFdtChannel

HRESULT CFdtChannel::GetChannelPath(BSTR* path)
{
    // Admission comes before the argument check, so a call in a forbidden state gets the Refused
    // answer even when its output pointer is null.
    const Context context = Admitted(DtmOperation::Channel);
    if (!context.parameter)
        return Refused(path);
    if (!path)
        return E_POINTER;
    *path = nullptr;
    try {
        CComBSTR name;
        // std::addressof yields the CComBSTR object itself, even where the class overloads the &
        // operator to give its inner BSTR.
        context.parameter->GetChannelName(std::addressof(name));
        // System tag "PLC1" and channel name "CH2" give "PLC1/CH2". With no system tag the slash
        // stays and the path is "/CH2".
        const std::wstring text = TextOf(context.properties->GetSystemTag()) + L"/" + TextOf(name);
        *path = SysAllocString(text.c_str());
        if (!*path)
            return E_FAIL;
        context.stateMachine->Transition(DtmOperation::Channel);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

// Builds the document used when the channel parameter supplies none of its own. The channel's name
// becomes the id and its text the tag, joined by the DTM's version information; without that
// information there is no document and the result is false.
bool CFdtChannel::BuildDefaultDocument(const Context& context, CComBSTR* document)
{
    CComBSTR id;
    CComBSTR tag;
    context.parameter->GetChannelName(std::addressof(id));
    context.parameter->GetChannelText(std::addressof(tag));
    T_VERSION_INFO version;
    if (!context.information->GetVersionInformation(&version))
        return false;
    const FDTBasicChannel channel(tag.m_str ? tag.m_str : L"", id.m_str ? id.m_str : L"");
    const VersionInformationElement versionElement(
        version.name.m_str ? version.name.m_str : L"", version.vendor.m_str ? version.vendor.m_str : L"",
        version.version.m_str ? version.version.m_str : L"", version.date.m_str ? version.date.m_str : L"");
    return context.xmlMsg->CreateBasicChannel(channel, versionElement, *document);
}

// The caller owns the returned document. S_OK alone does not promise one: when neither source can
// supply it, the output stays null and the state machine is not told.
HRESULT CFdtChannel::GetChannelParameters(BSTR, BSTR protocolId, BSTR* document)
{
    const Context context = Admitted(DtmOperation::Channel);
    if (!context.parameter)
        return Refused(document);
    if (!protocolId || !document)
        return E_INVALIDARG;
    *document = nullptr;
    try {
        CComBSTR filled;
        const CGUID protocol(static_cast<const wchar_t*>(protocolId));
        // The order matters: the default document is built only after the channel parameter has
        // declined the protocol.
        if (!context.parameter->GetChannelParameter(protocol, std::addressof(filled)) &&
            !BuildDefaultDocument(context, std::addressof(filled)))
            return S_OK;
        *document = filled.Detach();
        if (*document)
            context.stateMachine->Transition(DtmOperation::Channel);
        return S_OK;
    } catch (...) {
        // A protocol id that is no GUID.
        return E_FAIL;
    }
}

// Refusals are reported as S_OK with VARIANT_FALSE: a missing or foreign protocol id, an
// unreadable document, or a tag that is not accepted. E_INVALIDARG is kept for a missing result
// pointer and E_FAIL for an exception while the document is read or applied. Of the document, only
// the tag is taken over.
HRESULT CFdtChannel::SetChannelParameters(BSTR, BSTR protocolId, BSTR document, VARIANT_BOOL* result)
{
    const Context context = Admitted(DtmOperation::Channel);
    if (!context.parameter)
        return Refused(result);
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    if (!protocolId)
        return S_OK;
    try {
        CGUID own;
        context.parameter->GetProtocolId(&own);
        // Compared as GUIDs and not as text, so a different spelling of the same id still matches.
        if (CGUID(static_cast<const wchar_t*>(protocolId)) != own)
            return S_OK;
    } catch (...) {
        // A protocol id that is no GUID is no protocol of this channel.
        return S_OK;
    }
    try {
        FDTBasicChannel channel;
        if (!context.xmlMsg->ReadBasicChannel(CComBSTR(document), channel)) {
            context.language->sendOnErrorMessage(TextSettingParametersFailed);
            return S_OK;
        }
        // A refused lock or level keeps the old name, without a message.
        if (context.parameter->SetChannelParameter(channel.GetTag())) {
            // Reached only once the tag has been accepted, so a refused change does not mark the
            // data set as modified.
            context.dataSet->SetModified();
            *result = VARIANT_TRUE;
            context.stateMachine->Transition(DtmOperation::Channel);
        }
    } catch (...) {
        *result = VARIANT_FALSE;
        return E_FAIL;
    }
    return S_OK;
}

// IFdtCommunication

void CFdtChannel::AbortThread(CFdtChannel* channel, CChannelCommunication* communication, CComBSTR reference)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // An exception leaving a thread's function would end the process, so it stops here and the
    // clean-up below still runs.
    try {
        communication->Abort(reference);
    } catch (...) {
    }
    // CoUninitialize must pair with a successful CoInitializeEx, and S_FALSE counts as success
    // too. After a failure there is nothing to undo.
    if (SUCCEEDED(com))
        CoUninitialize();
    // The reference taken for this thread: the last one deletes the channel
    // and its communication only now.
    channel->Release();
}

// Returns without waiting for the abort, which runs on its own detached thread. S_OK therefore
// says nothing about its outcome, and a call that is not admitted gets S_OK as well.
HRESULT CFdtChannel::AbortRequest(BSTR communicationReference)
{
    const Context context = Admitted(DtmOperation::AbortRequest);
    if (!context.parameter)
        return S_OK;
    if (!communicationReference)
        return E_POINTER;
    try {
        // The thread can outlive this call, after which the caller may free its string, so it
        // works on a copy.
        CComBSTR reference(communicationReference);
        // Taken before the thread exists, so that the channel and its communication cannot vanish
        // before AbortThread runs. AbortThread gives the reference back at its end.
        AddRef();
        try {
            std::thread(&CFdtChannel::AbortThread, this, context.communication, reference).detach();
        } catch (...) {
            // No thread was started, so nobody else would give back the reference just taken.
            Release();
        }
    } catch (...) {
    }
    return S_OK;
}

HRESULT CFdtChannel::ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId, BSTR request,
                                    VARIANT_BOOL* result)
{
    const Context context = Admitted(DtmOperation::ConnectRequest);
    if (!context.parameter)
        return Refused(result);
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    // Missing inputs count as a refused connection, not as a call error: S_OK with VARIANT_FALSE.
    // TransactionRequest answers the same case with E_INVALIDARG.
    if (!callback || !invokeId || !protocolId || !request)
        return S_OK;
    try {
        CGUID own;
        context.parameter->GetProtocolId(&own);
        if (CGUID(static_cast<const wchar_t*>(protocolId)) != own)
            return S_OK;
    } catch (...) {
        // A protocol id that is no GUID is no protocol of this channel.
        return S_OK;
    }
    try {
        // From here on the status and the accepted flag are those of the communication. The flag
        // was preset to VARIANT_FALSE, so it stays a refusal if nothing sets it.
        return context.communication->ConnectRequest(callback, invokeId, protocolId, request, result);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CFdtChannel::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result)
{
    const Context context = Admitted(DtmOperation::DisconnectRequest);
    if (!context.parameter)
        return Refused(result);
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    if (!invokeId || !request)
        return S_OK;
    try {
        return context.communication->DisconnectRequest(invokeId, request, result);
    } catch (...) {
        // An exception is reported as E_INVALIDARG here, while ConnectRequest and
        // TransactionRequest report E_FAIL.
        return E_INVALIDARG;
    }
}

HRESULT CFdtChannel::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result)
{
    const Context context = Admitted(DtmOperation::TransactionRequest);
    if (!context.parameter)
        return Refused(result);
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    if (!invokeId || !request)
        return E_INVALIDARG;
    try {
        return context.communication->TransactionRequest(invokeId, request, result);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CFdtChannel::GetSupportedProtocols(BSTR* protocols)
{
    const Context context = Admitted(DtmOperation::GetSupportedProtocols);
    if (!context.parameter)
        return Refused(protocols);
    if (!protocols)
        return E_INVALIDARG;
    *protocols = nullptr;
    try {
        LONG kind = 0;
        context.parameter->GetProtocol(&kind, nullptr);
        CComBSTR document;
        if (!context.xmlMsg->CreateProtocols(0, kind, document))
            return E_FAIL;
        *protocols = document.Detach();
        context.stateMachine->Transition(DtmOperation::GetSupportedProtocols);
        return S_OK;
    } catch (...) {
        // An exception from Transition arrives after the document was handed out. It is freed and
        // cleared, so that a failed call leaves the caller nothing to release.
        if (*protocols) {
            SysFreeString(*protocols);
            *protocols = nullptr;
        }
        return E_FAIL;
    }
}

// Request sequences are neither offered nor used: always false.
HRESULT CFdtChannel::NoSequence(LONG operation, VARIANT_BOOL* result)
{
    // The operation is still checked although no sequence is ever accepted: only an admitted call
    // with a null result pointer gets E_INVALIDARG.
    const Context context = Admitted(operation);
    if (!context.parameter)
        return Refused(result);
    return result ? Refused(result) : E_INVALIDARG;
}

HRESULT CFdtChannel::SequenceBegin(BSTR, VARIANT_BOOL* result)
{
    return NoSequence(DtmOperation::SequenceBegin, result);
}
HRESULT CFdtChannel::SequenceEnd(BSTR, VARIANT_BOOL* result)
{
    return NoSequence(DtmOperation::SequenceEnd, result);
}
HRESULT CFdtChannel::SequenceStart(BSTR, VARIANT_BOOL* result)
{
    return NoSequence(DtmOperation::SequenceStart, result);
}

// IFdtChannelSubTopology

HRESULT CFdtChannel::ScanRequest(BSTR invokeId, VARIANT_BOOL* result)
{
    const Context context = Admitted(DtmOperation::ScanRequest);
    if (!context.parameter)
        return Refused(result);
    if (!invokeId || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    try {
        // The id is parsed inside the try block, so text that is no GUID ends as E_FAIL. A scan
        // that does not start is S_OK with VARIANT_FALSE.
        if (context.communication->StartScan(CGUID(static_cast<const wchar_t*>(invokeId)))) {
            *result = VARIANT_TRUE;
            context.stateMachine->Transition(DtmOperation::ScanRequest);
        }
        return S_OK;
    } catch (...) {
        *result = VARIANT_FALSE;
        return E_FAIL;
    }
}

// Looks the child up in the frame by its system tag and releases it again at once. A frame without
// a container or without the topology interface makes the child unknown.
bool CFdtChannel::IsChildDtmKnown(const Context& context, BSTR childSystemTag)
{
    CComPtr<IFrameContainer> container = context.properties->GetContainer();
    if (!container)
        return false;
    CComPtr<IFrameTopology> topology;
    if (FAILED(container->QueryInterface(IID_IFrameTopology, reinterpret_cast<void**>(&topology))) || !topology)
        return false;
    CComPtr<IUnknown> dtm;
    if (FAILED(topology->GetDtmForSystemTag(childSystemTag, &dtm)) || !dtm)
        return false;
    // The answer is the flag set by the release call, not the lookup alone. It starts as false, so
    // a release that leaves it untouched counts as unknown.
    VARIANT_BOOL known = VARIANT_FALSE;
    topology->ReleaseDtmForSystemTag(childSystemTag, &known);
    return known != VARIANT_FALSE;
}

// Shared body of both validations; validate selects the topology method, which gets the child's
// tag and this channel's number. A negative answer is S_OK with VARIANT_FALSE and makes no
// Transition.
HRESULT CFdtChannel::ValidateChild(LONG operation, BSTR childSystemTag, VARIANT_BOOL* result, bool mustBeKnown,
                                   bool (CChildTopology::*validate)(CComBSTR, LONG))
{
    const Context context = Admitted(operation);
    if (!context.parameter)
        return Refused(result);
    if (!childSystemTag || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    try {
        // With mustBeKnown the frame is asked first, and the topology is not consulted about a
        // child the frame does not know.
        if ((!mustBeKnown || IsChildDtmKnown(context, childSystemTag)) &&
            (context.childTopology->*validate)(CComBSTR(childSystemTag), context.parameter->GetChannelNumber())) {
            *result = VARIANT_TRUE;
            context.stateMachine->Transition(operation);
        }
    } catch (...) {
        *result = VARIANT_FALSE;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CFdtChannel::ValidateAddChild(BSTR childSystemTag, VARIANT_BOOL* result)
{
    // Only a child the frame knows may be placed below the channel.
    return ValidateChild(DtmOperation::ValidateAddChild, childSystemTag, result, true,
                         &CChildTopology::ValidateAddChild);
}

HRESULT CFdtChannel::ValidateRemoveChild(BSTR childSystemTag, VARIANT_BOOL* result)
{
    // The frame is not asked here, so a child it can no longer find may still be validated for
    // removal.
    return ValidateChild(DtmOperation::ValidateRemoveChild, childSystemTag, result, false,
                         &CChildTopology::ValidateRemoveChild);
}

// Shared body of both notifications. There is no result flag to the caller: a call that is not
// admitted is passed over with S_OK, and the bool returned by notify does not affect the status or
// the Transition.
HRESULT CFdtChannel::NotifyChild(LONG operation, BSTR childSystemTag, bool (CChildTopology::*notify)(CComBSTR, LONG))
{
    const Context context = Admitted(operation);
    if (!context.parameter)
        return S_OK;
    if (!childSystemTag)
        return E_INVALIDARG;
    try {
        (context.childTopology->*notify)(CComBSTR(childSystemTag), context.parameter->GetChannelNumber());
        context.stateMachine->Transition(operation);
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CFdtChannel::OnAddChild(BSTR childSystemTag)
{
    return NotifyChild(DtmOperation::OnAddChild, childSystemTag, &CChildTopology::OnAddChild);
}

HRESULT CFdtChannel::OnRemoveChild(BSTR childSystemTag)
{
    return NotifyChild(DtmOperation::OnRemoveChild, childSystemTag, &CChildTopology::OnRemoveChild);
}

// IFdtChannelScan

template <class Call>
HRESULT CFdtChannel::ScanCall(VARIANT_BOOL* result, Call call)
{
    // Both scan calls are admitted and reported as the general Channel operation, unlike the
    // one-request ScanRequest, which has an operation of its own.
    const Context context = Admitted(DtmOperation::Channel);
    if (!context.parameter)
        return Refused(result);
    try {
        const HRESULT status = call(context);
        // Compared with S_OK and not tested with SUCCEEDED, so another success code such as
        // S_FALSE is returned without a Transition.
        if (status == S_OK)
            context.stateMachine->Transition(DtmOperation::Channel);
        return status;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CFdtChannel::ScanRequest(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* result)
{
    // Capturing by reference is sound because ScanCall runs the lambda before it returns. The
    // arguments are not checked on this side; they reach the communication as they came, null
    // pointers included.
    return ScanCall(result, [&](const Context& context) {
        return context.communication->ScanRequest(invokeId, scanRequest,
                                                  static_cast<ULONG>(context.parameter->GetChannelNumber()), result);
    });
}

HRESULT CFdtChannel::CancelScan(BSTR invokeId, VARIANT_BOOL* result)
{
    return ScanCall(result,
                    [&](const Context& context) { return context.communication->CancelScan(invokeId, result); });
}
