// Where the I/O module's factory gets the module's road to the station:
// the communication through the parent's channel and one channel
// communication per HART channel. A library built without that road makes
// neither (the DTM then works offline only).
#pragma once

#include "platform/com/Unknown.h"
#include "platform/win/WinTypes.h"

class CChannelCommunication;
class CDtmProperties;
class CGRTCommunication;
class CGRTParameter;
class CLanguageResources;
class CStatemachine;
class FDTXMLMsg;
class IOnlineState;

// dtm: the DTM object, whose communication events the parent answers.
CGRTCommunication* MakeGRTCommunication(IUnknown* dtm, CGRTParameter* dataSet, FDTXMLMsg* xmlMsg,
                                        CDtmProperties* properties, IOnlineState* onlineState,
                                        CStatemachine* stateMachine);
// dataSet: where the factory keeps the data set.
CChannelCommunication* MakeGRTChannelCommunication(CGRTCommunication* communication, const LONG* slot, LONG channel,
                                                   FDTXMLMsg* xmlMsg, CDtmProperties* properties,
                                                   CGRTParameter* const* dataSet, CLanguageResources* language);
