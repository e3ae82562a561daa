// The scan's own client connection on the module's shared upstream
// connection, for the DTM's channels; tests give the scan a transport instead.
#include "grtdtm/CGRTDPV1Link.h"
#include "grtdtm/CGRTScanEvents.h"

CGRTScanEvents::CGRTScanEvents(CFDTMessageRouter* router, CConnectionManagement* management,
                               CDtmProperties* properties, FDTXMLMsg* document, CGRTParameter* const* dataSet,
                               CLanguageResources* language, const LONG* slot, LONG channel)
    : m_properties(properties),
      m_document(document),
      m_dataSet(dataSet),
      m_language(language),
      m_channel(channel),
      m_link(new CGRTDPV1Link(&m_coder, router, management, document), [](CGRTDPV1Link* link) { delete link; }),
      m_coder(m_link->GetTransport(), this, slot, channel)
{
}
