// The factory through which the DTM object gets the objects that differ
// between the gateway DTMs. Each DTM library supplies one, built with the
// DTM object it serves.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

class CChannelCommunication;
class CChildTopology;
class CCommunication;
class CDataSetFunctions;
class CDtm;
class CDtmInformation;
class CDtmParameter;
class CDtmPrivateInterfaces;
class CDtmProperties;
class CDTMFunctions;
class CFunctionEntryList;
class CGUIObserver;
class CStatemachine;
class FDTXMLMsg;
class IOnlineState;

class CDtmSpeficConstructors {
public:
    virtual ~CDtmSpeficConstructors() = default;

    virtual CDtmParameter* createParameter(CDataSetFunctions* functions) = 0;
    // The library file's version and date.
    virtual CDtmInformation* createInformation(CComBSTR version, CComBSTR date) = 0;
    // May throw or give null: no communication for that channel.
    virtual CChannelCommunication* createChannelCommunication(ULONG channel, FDTXMLMsg* xmlMsg, CComBSTR schemaFolder,
                                                              CDtmProperties* properties) = 0;
    // Null (or a throw) when the communication cannot be made yet.
    virtual CCommunication* createCommunication(FDTXMLMsg* xmlMsg, CDtmProperties* properties,
                                                IOnlineState* onlineState, CStatemachine* stateMachine) = 0;
    virtual CChildTopology* createChildTopology(FDTXMLMsg* xmlMsg, CDTMFunctions* functions, CDtmProperties* properties,
                                                CDataSetFunctions* dataSet) = 0;
    virtual void registerFunctions(CDTMFunctions* functions) = 0;
    // The observer and the data set are read through their slots, so that
    // the functions see them go.
    virtual CDTMFunctions* createFunctions(FDTXMLMsg* xmlMsg, CGUIObserver* const* observer, CDtmProperties* properties,
                                           CDtmParameter* const* parameter) = 0;
    // Called after the data set exists; the DTM object owns the result.
    virtual CDtmPrivateInterfaces* createPrivateInterfaces(CDtm* dtm) = 0;
    virtual void RegisterSignalFunctions(CDTMFunctions* /*functions*/, CFunctionEntryList* /*list*/) { }
};
