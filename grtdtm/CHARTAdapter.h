// Between a HART device DTM below a channel of the I/O module and the HART
// coder of its one connection: reads the child's FDT HART documents into
// coder requests and writes the coder's answers as FDT HART documents to
// the child's communication events, which are parked in the global
// interface table so that the connection layer's threads can answer.
//
// Every answer reaches the child: one the adapter cannot classify becomes
// an "unknownError" communication error rather than silence.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/T_GITInterface.h"
#include "grtdtm/IHartCommunication.h"
#include "grtdtm/IHartKommunikationEvent.h"
#include "platform/com/CComPtr.h"
#include "platform/com/Variant.h"
#include "platform/fdt/IFdtCommunicationEvents.h"

#include <atomic>

class FDTXMLMsg;

class CHARTAdapter : public IHartKommunikationEvent {
public:
    // Neither is owned.
    CHARTAdapter(FDTXMLMsg* document, IHartCommunication* coder);
    // Revokes the child's parked interface.
    ~CHARTAdapter() override;
    CHARTAdapter(const CHARTAdapter&) = delete;
    CHARTAdapter& operator=(const CHARTAdapter&) = delete;

    // The child's requests: S_OK with accepted -1 when the coder took them,
    // 0 when the document cannot be read or the coder refuses. One adapter
    // serves one connection: a connect while connected is refused.
    HRESULT ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted);
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted);
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted);
    // Ends the connection at once; the child is not called.
    HRESULT Abort(BSTR request);

    // The coder's answers; true when the child answered S_OK.
    bool OnConnectResponse(CGUID invokeId, LONG answerKind, CComBSTR tag, BYTE preambleCount, BYTE primaryMaster,
                           CGUID communicationReference, BYTE shortAddress, T_HART_LONG_ADDRESS longAddress,
                           LONG errorCode, CommunicationErrorElement error) override;
    bool OnDisconnectResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference, LONG errorCode,
                              CommunicationErrorElement error) override;
    bool OnTransactionResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference, LONG errorCode,
                               BYTE command, BYTE responseCode, BYTE deviceStatus, CComBSTR data,
                               CommunicationErrorElement error) override;
    // Tells a connected child that its connection is gone.
    bool OnAbort(CGUID communicationReference) override;

    // A new reference to the child's events for the calling thread; null
    // when none is parked.
    CComPtr<IFdtCommunicationEvents> GetCallback();
    void ReleaseCallback();
    // The error document of an answer that is not a success: a non-zero
    // error code of the expected kind as "dtmSpecific" with the code and its
    // text, a communication error as received, anything else "unknownError".
    bool BuildResponseDocument(bool kindMatched, LONG errorCode, LONG answerKind, CommunicationErrorElement error,
                               CComBSTR& document);
    bool IsConnected() const { return m_connected.load(); }

private:
    // A disconnect or transaction: accepted -1 when the document read and
    // the coder took it.
    template <class Read>
    HRESULT Request(VARIANT_BOOL* accepted, Read readAndCall);
    // Hands the document to the child: true when it answered S_OK.
    template <class Call>
    bool Answer(const CComPtr<IFdtCommunicationEvents>& callback, Call call);

    FDTXMLMsg* const m_document;
    IHartCommunication* const m_coder;
    CCriticalSection m_callbackLock;
    T_GITInterface<IFdtCommunicationEvents> m_callback;
    std::atomic<bool> m_connected{false};
};
