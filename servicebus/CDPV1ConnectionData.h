// The memory of a DTM's one upstream DP-V1 connection to the station. Every
// client connection of the DTM (the own service bus, the HART side, the
// child DTMs' channel) sends its own connect and disconnect and must get its
// own answer, but only one upstream answer exists: this object reads and
// keeps that answer, tells whether the connection is up, builds each
// client's answer from what it kept, and builds the abort documents the
// connection management sends upstream.
//
// No lock: the connection management orders its calls (its worker waits for
// the upstream answer before it builds client answers from the kept data).
#pragma once

#include "common/helperclass/IConnectionData.h"
#include "common/xmlhelperclass/FdtDataTypeElements.h"
#include "common/xmlhelperclass/FdtElements.h"
#include "dtmcore/T_DPV1_CONNECT_PARAM.h"

class FDTXMLMsg;

class CDPV1ConnectionData : public IConnectionData {
public:
    // Not owned.
    explicit CDPV1ConnectionData(FDTXMLMsg* documents);
    virtual ~CDPV1ConnectionData() = default;
    CDPV1ConnectionData(const CDPV1ConnectionData&) = delete;
    CDPV1ConnectionData& operator=(const CDPV1ConnectionData&) = delete;

    // True only for a ConnectResponse with error code 0 whose reference is
    // a GUID. The network addresses are kept whatever the error code was;
    // an address the answer lacks keeps what an earlier one brought.
    bool ParseConnectResponse(CComBSTR response) override;
    bool ParseDisconnectResponse(CComBSTR response) override;
    bool CreateAbort(CComBSTR communicationReference, CComBSTR& document) override;
    // Throws while the kept connect answer names no GUID.
    bool CreateOwnAbort(CComBSTR& document) override;
    // A ConnectResponse from the kept answer (network addresses mirrored)
    // while connected, else the kept connect error. An empty document when
    // building fails; the flag follows the kept state in any case.
    void GetConnectResponse(CComBSTR& document, bool& connected) override;
    // A DisconnectResponse under the kept reference, else the kept
    // disconnect error. Throws while no reference was kept.
    void GetDisconnectResponse(CComBSTR& document, bool& disconnected) override;
    // Forgets the connection; the kept answers stay for the next client answers.
    void Reset() override;
    // Throws E_INVALIDARG (as a LONG) while the kept answer names no GUID.
    CGUID GetCommunicationReference() override;
    void SetCommunicationReference(CGUID reference) override;

private:
    bool BuildErrorDocument(const CommunicationErrorElement& error, CComBSTR& document);

    LONG m_connectKind = 5;
    ConnectResponseElement m_connectResponse;
    CommunicationErrorElement m_connectError;
    LONG m_disconnectKind = 1;
    CommunicationErrorElement m_disconnectError;
    DisconnectResponseElement m_disconnectResponse;
    T_DPV1_CONNECT_PARAM m_sourceAddress;
    T_DPV1_CONNECT_PARAM m_destinationAddress;
    FDTXMLMsg* m_documents;
    bool m_connected = false;
    bool m_disconnected = true;
};
