// A DP-V1 path of the I/O module through its parent's channel that is one
// client connection of the module's shared upstream connection: the DP-V1
// adapter writes FDT PROFIBUS DP-V1 documents into a connection handler of
// the module's connection management. The channel scan's coder talks
// through one.
#pragma once

#include "common/helperclass/CConnectionHandler.h"
#include "servicebus/CDPV1FDTAdapter.h"

class CConnectionManagement;
class CFDTMessageRouter;
class FDTXMLMsg;

class CGRTDPV1Link {
public:
    // receiver: where the DP-V1 answers go. Nothing is owned.
    CGRTDPV1Link(IDPV1CommunicationEvent* receiver, CFDTMessageRouter* router, CConnectionManagement* management,
                 FDTXMLMsg* document);
    CGRTDPV1Link(const CGRTDPV1Link&) = delete;
    CGRTDPV1Link& operator=(const CGRTDPV1Link&) = delete;

    IDPV1Communication* GetTransport() { return &m_adapter; }

private:
    CDPV1FDTAdapter m_adapter;
    CConnectionHandler m_handler;
};
