// The central module's factory: the DTM object asks it for the data set,
// the information, the functions, the child topology and the private part
// of a central-module DTM. All of them read the catalogue through one
// proxy, which names the catalogue files in the library's folder.
// The Ethernet central module takes its two TCP ports from
// "PortSetting.ini" beside the library; the factory refuses a communication
// before the data set, and channel communications before both.
#pragma once

#include "dtmcore/CDtmSpeficConstructors.h"

#include <memory>
#include <string>

class CBrenkHWDBProxy;
class CFdtChannelCollection;
class CKPXCommunication;
class CKPXParameter;

class CKPXConstructors : public CDtmSpeficConstructors {
public:
    // The catalogue's folder beside the library file.
    static constexpr const wchar_t* CatalogueFolder = L"XML-Files";
    static constexpr const wchar_t* FrameControlProgId = L"BrenkDlgs.KPXFrameCtrl";

    static constexpr const wchar_t* PortSettingsFile = L"PortSetting.ini";
    static constexpr const wchar_t* PortSettingsSection = L"ZV7 DTM Ethernet Port Settings";
    static constexpr const wchar_t* ServiceBusPortKey = L"SB_Port";
    static constexpr const wchar_t* HartPortKey = L"HART_Port";
    static constexpr LONG DefaultServiceBusPort = 50000;
    static constexpr LONG DefaultHartPort = 50001;

    // The ports of the Ethernet station link from the settings beside the
    // library; a port that is missing or not a number from 1 to 65535 keeps
    // its default, as do both when the library's folder is unknown. A file
    // that is not trusted as the library is (PortSettingsTrusted) is not
    // read: false, both keep their defaults and refusal receives the reason.
    static bool ReadPortSettings(LONG* serviceBusPort, LONG* hartPort, std::wstring* refusal = nullptr);
    // Whether the settings beside the library may be read: true when there
    // are none (the defaults hold) or the file, and every folder up to the
    // library's, belongs to the user or root and nobody else may write it;
    // false with the reason, which names the file. The station link asks
    // again right before each connect.
    static bool PortSettingsTrusted(std::wstring* refusal);

    // Neither is owned. The data set made here must outlive the factory
    // (the DTM object deletes the factory first).
    CKPXConstructors(CDtm* dtm, CFdtChannelCollection** channels);
    ~CKPXConstructors() override;

    CDtmParameter* createParameter(CDataSetFunctions* functions) override;
    CDtmInformation* createInformation(CComBSTR version, CComBSTR date) override;
    // Null before the data set and the communication exist.
    CChannelCommunication* createChannelCommunication(ULONG channel, FDTXMLMsg* xmlMsg, CComBSTR schemaFolder,
                                                      CDtmProperties* properties) override;
    // The station link the catalogue names for the data set's central
    // module: PROFIBUS through the parent's channel, else Ethernet with the
    // ports of the settings file. Null before the data set; the one made
    // before when the catalogue cannot tell.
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
    // The channel's side of the station link over the data set and the
    // communication object, both present.
    CChannelCommunication* MakeChannelCommunication(ULONG channel, FDTXMLMsg* xmlMsg, CDtmProperties* properties);

    CDtm* m_dtm;
    std::shared_ptr<CBrenkHWDBProxy> m_database;
    // Where the channels' scans find the catalogue.
    CBrenkHWDBProxy* m_databaseField;
    // Set by their create operations, owned by the DTM object.
    CKPXParameter* m_parameter = nullptr;
    CKPXCommunication* m_communication = nullptr;
    CFdtChannelCollection** m_channels;
};

// The flavour's factory entry.
CDtmSpeficConstructors* CreateKPXConstructors(CDtm* dtm, CFdtChannelCollection** channels);
