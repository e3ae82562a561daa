// The maker while the road to the station is not part of the library.
#include "grtdtm/GRTCommunicationMaker.h"

CGRTCommunication* MakeGRTCommunication(IUnknown*, CGRTParameter*, FDTXMLMsg*, CDtmProperties*, IOnlineState*,
                                        CStatemachine*)
{
    return nullptr;
}

CChannelCommunication* MakeGRTChannelCommunication(CGRTCommunication*, const LONG*, LONG, FDTXMLMsg*, CDtmProperties*,
                                                   CGRTParameter* const*, CLanguageResources*)
{
    return nullptr;
}
