// The I/O module's factory: the DTM object asks it for the data set, the
// information, the functions, the communication through the parent's
// channel, the channel communications, the child topology and the private
// part of an I/O-module DTM. All of them read the catalogue through one
// proxy, which names the catalogue files in the library's folder. The
// factory refuses a communication before the data set, and channel
// communications before both.
#pragma once

#include "dtmcore/CDtmSpeficConstructors.h"

#include <memory>

class CBrenkHWDBProxy;
class CFdtChannelCollection;
class CGRTCommunication;
class CGRTParameter;

class CGRTConstructors : public CDtmSpeficConstructors {
public:
    // The catalogue's folder beside the library file.
    static constexpr const wchar_t* CatalogueFolder = L"XML-Files";
    static constexpr const wchar_t* AddressControlProgId = L"Wendal.WendalCtrl";
    static constexpr LONG AddressFunction = 24;

    // Not owned.
    explicit CGRTConstructors(CDtm* dtm);
    ~CGRTConstructors() override;

    CDtmParameter* createParameter(CDataSetFunctions* functions) override;
    CDtmInformation* createInformation(CComBSTR version, CComBSTR date) override;
    // Null before the data set and the communication exist.
    CChannelCommunication* createChannelCommunication(ULONG channel, FDTXMLMsg* xmlMsg, CComBSTR schemaFolder,
                                                      CDtmProperties* properties) override;
    // Null before the data set.
    CCommunication* createCommunication(FDTXMLMsg* xmlMsg, CDtmProperties* properties, IOnlineState* onlineState,
                                        CStatemachine* stateMachine) override;
    CChildTopology* createChildTopology(FDTXMLMsg* xmlMsg, CDTMFunctions* functions, CDtmProperties* properties,
                                        CDataSetFunctions* dataSet) override;
    // The module's eight functions.
    void registerFunctions(CDTMFunctions* functions) override;
    CDTMFunctions* createFunctions(FDTXMLMsg* xmlMsg, CGUIObserver* const* observer, CDtmProperties* properties,
                                   CDtmParameter* const* parameter) override;
    CDtmPrivateInterfaces* createPrivateInterfaces(CDtm* dtm) override;
    // The per-signal rows replace those from function 2100 on.
    void RegisterSignalFunctions(CDTMFunctions* functions, CFunctionEntryList* list) override;

private:
    CDtm* m_dtm;
    std::shared_ptr<CBrenkHWDBProxy> m_database;
    // Set by their create operations, owned by the DTM object; the channel
    // communications and the data set read them through their addresses.
    CGRTParameter* m_parameter = nullptr;
    CGRTCommunication* m_communication = nullptr;
};

// The flavour's factory entry.
CDtmSpeficConstructors* CreateGRTConstructors(CDtm* dtm, CFdtChannelCollection** channels);
