/*
 * Ties a DP-V1 adapter and a connection handler together by address; the adapter receives the
 * handler's before it is built.
 */
#include "grtdtm/CGRTDPV1Link.h"

#include "dtmcore/CFDTMessageRouter.h"

CGRTDPV1Link::CGRTDPV1Link(IDPV1CommunicationEvent* receiver, CFDTMessageRouter* router,
                           CConnectionManagement* management, FDTXMLMsg* document)
    : m_adapter(receiver, &m_handler, document),
      m_handler(router, router->GetConnectionPool(), &m_adapter, management)
{
}
