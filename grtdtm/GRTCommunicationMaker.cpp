/*
 * Creates the module's communication and, from it, the channel communications.
 * MakeGRTCommunication must run first, because a channel is built on its result; both functions
 * return bare pointers from new.
 */
#include "grtdtm/GRTCommunicationMaker.h"

#include "dtmcore/CStatemachine.h"
#include "grtdtm/CGRTChannelCommunication.h"
#include "grtdtm/CGRTCommunication.h"

CGRTCommunication* MakeGRTCommunication(IUnknown* dtm, CGRTParameter* dataSet, FDTXMLMsg* xmlMsg,
                                        CDtmProperties* properties, IOnlineState* onlineState,
                                        CStatemachine* stateMachine)
{
    return new CGRTCommunication(dtm, dataSet, xmlMsg, properties, onlineState, stateMachine);
}

CChannelCommunication* MakeGRTChannelCommunication(CGRTCommunication* communication, const LONG* slot, LONG channel,
                                                   FDTXMLMsg* xmlMsg, CDtmProperties* properties,
                                                   CGRTParameter* const* dataSet, CLanguageResources* language)
{
    // communication is used without a null test and so must exist. Channels made from the same one
    // are built on its connection management, router and service bus adapter.
    return new CGRTChannelCommunication(slot, channel, communication->GetConnectionManagement(),
                                        communication->GetRouter(), communication->GetServicebusAdapter(), xmlMsg,
                                        properties, dataSet, language);
}
