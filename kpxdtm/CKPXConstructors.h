// The central module's factory: the DTM object asks it for the data set,
// the information, the functions, the child topology and the private part
// of a central-module DTM. All of them read the catalogue through one
// proxy, which names the catalogue files in the library's folder.
// The station's communication and its channels come with the central
// module's communication; until then the factory makes none.
#pragma once

#include "dtmcore/CDtmSpeficConstructors.h"

#include <memory>

class CBrenkHWDBProxy;
class CFdtChannelCollection;

class CKPXConstructors : public CDtmSpeficConstructors {
public:
    // The catalogue's folder beside the library file.
    static constexpr const wchar_t* CatalogueFolder = L"XML-Files";
    static constexpr const wchar_t* FrameControlProgId = L"BrenkDlgs.KPXFrameCtrl";

    // Neither is owned.
    CKPXConstructors(CDtm* dtm, CFdtChannelCollection** channels);
    ~CKPXConstructors() override;

    CDtmParameter* createParameter(CDataSetFunctions* functions) override;
    CDtmInformation* createInformation(CComBSTR version, CComBSTR date) override;
    // None yet: null.
    CChannelCommunication* createChannelCommunication(ULONG channel, FDTXMLMsg* xmlMsg, CComBSTR schemaFolder,
                                                      CDtmProperties* properties) override;
    CCommunication* createCommunication(FDTXMLMsg* xmlMsg, CDtmProperties* properties, IOnlineState* onlineState,
                                        CStatemachine* stateMachine) override;
    CChildTopology* createChildTopology(FDTXMLMsg* xmlMsg, CDTMFunctions* functions, CDtmProperties* properties,
                                        CDataSetFunctions* dataSet) override;
    // The central module's fifteen functions.
    void registerFunctions(CDTMFunctions* functions) override;
    CDTMFunctions* createFunctions(FDTXMLMsg* xmlMsg, CGUIObserver* const* observer, CDtmProperties* properties,
                                   CDtmParameter* const* parameter) override;
    CDtmPrivateInterfaces* createPrivateInterfaces(CDtm* dtm) override;

private:
    CDtm* m_dtm;
    std::shared_ptr<CBrenkHWDBProxy> m_database;
};

// The flavour's factory entry.
CDtmSpeficConstructors* CreateKPXConstructors(CDtm* dtm, CFdtChannelCollection** channels);
