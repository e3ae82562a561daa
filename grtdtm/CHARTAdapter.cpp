/*
 * Translates between a child's FDT HART documents and the coder's calls, in both directions.
 * ConnectRequest parks the child's event interface before it asks the coder; each later answer
 * fetches it, builds a document and calls the child. A failed connect, a disconnect answer or an
 * abort of a live connection withdraws the parked interface again. m_connected turns true only
 * with a successful connect answer, and it decides whether a new connect is refused and whether an
 * abort is reported to the child.
 */
#include "grtdtm/CHARTAdapter.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/xmlhelperclass/E_ERROR.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/XmlValueCopy.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

#include <cwchar>

namespace {

// BuildResponseDocument uses 8 when an answer of the expected kind carries a non-zero code, and 6
// when no other case fits.
constexpr LONG CommunicationErrorUnknown = 6;
constexpr LONG CommunicationErrorDtmSpecific = 8;

// The error code as the child reads it: lower-case hexadecimal without
// leading zeros (26 gives "1a").
CComBSTR ErrorCodeText(LONG errorCode)
{
    wchar_t text[16];
    // The step through ULONG keeps a negative code at 32 bits even where unsigned long is wider:
    // -1 gives "ffffffff", eight digits that fit the buffer.
    std::swprintf(text, 16, L"%lx", static_cast<unsigned long>(static_cast<ULONG>(errorCode)));
    return CComBSTR(text);
}

}  // namespace

CHARTAdapter::CHARTAdapter(FDTXMLMsg* document, IHartCommunication* coder) : m_document(document), m_coder(coder) { }

CHARTAdapter::~CHARTAdapter()
{
    ReleaseCallback();
}

CComPtr<IFdtCommunicationEvents> CHARTAdapter::GetCallback()
{
    // Held only while the reference is fetched. The child is called after the lock is released, so
    // a slow child does not block other threads here.
    CCriticalSectionLock lock(&m_callbackLock);
    return m_callback.Get();
}

void CHARTAdapter::ReleaseCallback()
{
    CCriticalSectionLock lock(&m_callbackLock);
    // Also reached with nothing parked, for example in the destructor after a disconnect, so
    // Revoke has to accept that.
    m_callback.Revoke();
}

HRESULT CHARTAdapter::ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR, BSTR request,
                                     VARIANT_BOOL* accepted)
{
    if (accepted)
        *accepted = 0;
    // These refusals return S_OK, also for a null accepted, whereas Request answers that with
    // E_POINTER.
    if (!accepted || !callback || m_connected.load())
        return S_OK;
    bool registered = false;
    try {
        {
            // Parked before the coder is asked, because the connect answer may come on another
            // thread before Connect returns and needs the callback then.
            CCriticalSectionLock lock(&m_callbackLock);
            registered = m_callback.Register(callback);
        }
        if (!registered)
            return S_OK;
        HartConnectRequestElement connect;
        ShortAddressElement shortAddress;
        BYTE address = 0;
        // A request without ShortAddress connects to short address 0.
        bool read = m_document->ReadHartConnectRequest(CComBSTR(request), connect, shortAddress);
        // The short address counts only when the first read succeeded; after the fallback read
        // address is still 0.
        if (read)
            address = XmlByteValue(shortAddress.attributes[0]);
        else
            read = m_document->ReadCommunicationElement(CComBSTR(request), connect, FDT_COMMUNICATION_HART);
        // An invoke id that is no GUID throws here and ends as a refusal, not as a failed HRESULT.
        if (read && m_coder->Connect(CGUID(CComBSTR(invokeId)), XmlTextValue(connect.attributes[0]), address))
            *accepted = -1;
    } catch (...) {
        *accepted = 0;
    }
    // A refused connect gets no answer that would withdraw the callback, so it is done here, but
    // only if this call parked it.
    if (*accepted == 0 && registered)
        ReleaseCallback();
    return S_OK;
}

template <class Read>
HRESULT CHARTAdapter::Request(VARIANT_BOOL* accepted, Read readAndCall)
{
    if (!accepted)
        return E_POINTER;
    *accepted = 0;
    // An exception, such as one from a malformed GUID, counts as a refusal: the caller sees S_OK
    // with accepted 0.
    try {
        if (readAndCall())
            *accepted = -1;
    } catch (...) {
        *accepted = 0;
    }
    return S_OK;
}

HRESULT CHARTAdapter::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    return Request(accepted, [&] {
        CComBSTR reference;
        // The coder is asked only if the document could be read. The connection counts as open,
        // and the callback stays parked, until OnDisconnectResponse.
        return m_document->ReadHartDisconnectRequest(CComBSTR(request), reference) &&
               m_coder->Disconnect(CGUID(CComBSTR(invokeId)), CGUID(reference));
    });
}

HRESULT CHARTAdapter::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    return Request(accepted, [&] {
        DataExchangeRequestElement exchange;
        CommunicationDataElement data;
        // Attribute 1 supplies the GUID and attribute 0 the byte, so the call's argument order
        // differs from the element's.
        return m_document->ReadHartDataExchangeRequest(CComBSTR(request), exchange, data) &&
               m_coder->Transaction(CGUID(CComBSTR(invokeId)), CGUID(XmlTextValue(exchange.attributes[1])),
                                    XmlByteValue(exchange.attributes[0]), data.GetByteArray());
    });
}

HRESULT CHARTAdapter::Abort(BSTR request)
{
    try {
        AbortElement abort;
        if (m_document->ReadHartAbort(CComBSTR(request), abort)) {
            // Cleared before the coder is called: if that leads to OnAbort, it finds false and
            // leaves the child alone. A document that cannot be read changes nothing and still
            // gives S_OK.
            m_connected = false;
            m_coder->Abort(CGUID(abort.GetCommunicationReference()));
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

bool CHARTAdapter::BuildResponseDocument(bool kindMatched, LONG errorCode, LONG answerKind,
                                         CommunicationErrorElement error, CComBSTR& document)
{
    // For a matched kind with code 26 the document carries "1a" and the text for 26, and only the
    // tag is taken from error. When the kind is DPV1_RESPONSE_ERROR the callers pass kindMatched
    // as false, so error goes out as received, whatever errorCode says.
    if (kindMatched && errorCode != 0) {
        const CommunicationErrorElement specific(CommunicationErrorDtmSpecific, error.GetTag(),
                                                 ErrorCodeText(errorCode), GetCommunicationErrorText(errorCode));
        return m_document->CreateHartCommunicationErrorDocument(specific, document);
    }
    if (answerKind == DPV1_RESPONSE_ERROR)
        return m_document->CreateHartCommunicationErrorDocument(error, document);
    return m_document->CreateHartCommunicationErrorDocument(CommunicationErrorElement(CommunicationErrorUnknown),
                                                            document);
}

template <class Call>
bool CHARTAdapter::Answer(const CComPtr<IFdtCommunicationEvents>& callback, Call call)
{
    if (!callback)
        return false;
    // Other success codes such as S_FALSE count as not answered.
    return call(callback.p) == S_OK;
}

bool CHARTAdapter::OnConnectResponse(CGUID invokeId, LONG answerKind, CComBSTR tag, BYTE preambleCount,
                                     BYTE primaryMaster, CGUID communicationReference, BYTE shortAddress,
                                     T_HART_LONG_ADDRESS longAddress, LONG errorCode, CommunicationErrorElement error)
{
    try {
        const bool success = answerKind == DPV1_RESPONSE_CONNECT && errorCode == 0;
        CComBSTR document;
        if (success)
            m_document->CreateHartDocumentFromElements(
                HartConnectResponseElement(tag, preambleCount, primaryMaster, communicationReference.GetString()),
                ShortAddressElement(shortAddress),
                LongAddressElement(longAddress[0], longAddress[1], longAddress[2], longAddress[3], longAddress[4]),
                document);
        else
            BuildResponseDocument(answerKind == DPV1_RESPONSE_CONNECT, errorCode, answerKind, error, document);
        // Set before the child hears of it, so that an abort arriving during the child's handler
        // is not dropped as belonging to no connection.
        m_connected = success;
        // Fetched before the release, since nothing could be fetched afterwards. After a success
        // the interface stays parked for the later answers.
        const CComPtr<IFdtCommunicationEvents> callback = GetCallback();
        if (!success)
            ReleaseCallback();
        const CComBSTR id = invokeId.GetString();
        return Answer(callback, [&](IFdtCommunicationEvents* child) { return child->OnConnectResponse(id, document); });
    } catch (...) {
        return false;
    }
}

bool CHARTAdapter::OnDisconnectResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference,
                                        LONG errorCode, CommunicationErrorElement error)
{
    try {
        CComBSTR document;
        if (answerKind == DPV1_RESPONSE_DISCONNECT && errorCode == 0)
            m_document->CreateHartDisconnectResponse(communicationReference.GetString(), document);
        else
            BuildResponseDocument(answerKind == DPV1_RESPONSE_DISCONNECT, errorCode, answerKind, error, document);
        // A disconnect answer ends the connection even when it reports an error, so the adapter
        // can take a new connect afterwards.
        m_connected = false;
        const CComPtr<IFdtCommunicationEvents> callback = GetCallback();
        ReleaseCallback();
        const CComBSTR id = invokeId.GetString();
        return Answer(callback,
                      [&](IFdtCommunicationEvents* child) { return child->OnDisconnectResponse(id, document); });
    } catch (...) {
        return false;
    }
}

bool CHARTAdapter::OnTransactionResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference,
                                         LONG errorCode, BYTE command, BYTE responseCode, BYTE deviceStatus,
                                         CComBSTR data, CommunicationErrorElement error)
{
    try {
        // Either kind is a valid answer to a transaction. An error here leaves the connection and
        // the parked callback as they are.
        const bool kindMatched = answerKind == DPV1_RESPONSE_READ || answerKind == DPV1_RESPONSE_WRITE;
        CComBSTR document;
        if (kindMatched && errorCode == 0)
            m_document->CreateHartDataExchangeResponse(command, communicationReference.GetString(), data,
                                                       deviceStatus, 1, responseCode, document);
        else
            BuildResponseDocument(kindMatched, errorCode, answerKind, error, document);
        const CComBSTR id = invokeId.GetString();
        return Answer(GetCallback(),
                      [&](IFdtCommunicationEvents* child) { return child->OnTransactionResponse(id, document); });
    } catch (...) {
        return false;
    }
}

bool CHARTAdapter::OnAbort(CGUID communicationReference)
{
    try {
        // The exchange lets one of several simultaneous aborts through, so the child is told once.
        // With no connection there is nobody to tell, which counts as success.
        if (!m_connected.exchange(false))
            return true;
        const CComPtr<IFdtCommunicationEvents> callback = GetCallback();
        ReleaseCallback();
        const CComBSTR reference = communicationReference.GetString();
        return Answer(callback, [&](IFdtCommunicationEvents* child) { return child->OnAbort(reference); });
    } catch (...) {
        return false;
    }
}
