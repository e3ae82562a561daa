// A DP-V1 path without a wire of its own: every connect, disconnect, read,
// write and abort becomes an FDT PROFIBUS DP-V1 document sent through an FDT
// communication (in the DTMs, one client connection of the message router),
// and every FDT answer document is read back into the DP-V1 event of its
// kind for one receiver. The central module's own service bus and its HART
// side reach the station this way, and so does the I/O module through its
// parent, whatever transport lies upstream.
//
// Invoke id and communication reference travel inside the documents, so the
// adapter keeps no table and no lock: requests and answers may run on any
// threads at once; the document object serialises its own work.
#pragma once

#include "common/helperclass/IFDTCommunication.h"
#include "common/helperclass/IFDTCommunicationEvent.h"
#include "dtmcore/IDPV1Communication.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

class FDTXMLMsg;

class CDPV1FDTAdapter : public IDPV1Communication, public IFDTCommunicationEvent {
public:
    // The protocol every connect names: PROFIBUS DP/V1.
    static constexpr const wchar_t* ProfibusDPV1Protocol = L"036D1499-387B-11D4-86E1-00E0987270B9";

    // None of the three is owned; the owner keeps them alive as long as the
    // adapter and destroys the adapter after whatever delivers answers to it.
    CDPV1FDTAdapter(IDPV1CommunicationEvent* events, IFDTCommunication* communication, FDTXMLMsg* documents);
    ~CDPV1FDTAdapter() override = default;
    CDPV1FDTAdapter(const CDPV1FDTAdapter&) = delete;
    CDPV1FDTAdapter& operator=(const CDPV1FDTAdapter&) = delete;

    // True when the document was built and the FDT side took it (S_OK and
    // accepted); false sends nothing further and no event follows.
    bool Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM networkAddress) override;
    bool Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference) override;
    bool Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index) override;
    bool Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data) override;
    // True when the document was built and the FDT side answered S_OK.
    bool Abort(CGUID communicationReference) override;

    // S_OK when the receiver took the DP-V1 event; E_FAIL for a document or
    // identifier that does not read, and when the receiver refused.
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnAbort(BSTR communicationReference) override;

private:
    using FdtRequest = HRESULT (IFDTCommunication::*)(IFDTCommunicationEvent*, BSTR, BSTR, VARIANT_BOOL*);
    // A disconnect or transaction document to the FDT side; true when taken.
    bool Send(FdtRequest request, const CGUID& invokeId, const CComBSTR& document);
    // The FDT side's verdict on a request.
    static bool Taken(HRESULT result, VARIANT_BOOL accepted) { return result == S_OK && accepted == VARIANT_TRUE; }
    // The reference of a connect or disconnect answer: a fresh one when the
    // answer names none that reads.
    static CGUID AnswerReference(const CComBSTR& text);

    IDPV1CommunicationEvent* m_events;
    IFDTCommunication* m_communication;
    FDTXMLMsg* m_documents;
};
