/*
 * Holds the data set of one I/O module: name, slot, comment, module id and the value collections
 * the catalogue describes for that id. EnsureModuleCollections refills the collections and process
 * channels when m_moduleId differs from m_loadedModuleId; saving, exporting and the function list
 * call it before they read the collections. A stored data set passes from LoadOwnData to
 * TakeOwnData, which switches the module first and then loads the values. Online work goes through
 * the parent DTM, which ConnectToParent binds and the link getters hand out. m_bindLock guards
 * that binding, m_signalLock the per-signal collections.
 */
#include "grtdtm/CGRTParameter.h"

#include "common/helperclass/CAccessRights.h"
#include "common/helperclass/CAuditTrail.h"
#include "common/helperclass/CDebugLogger.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/XmlValueCopy.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CCatalogueAllowedValues.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CFunctionEntryList.h"
#include "dtmcore/CGSDLoader.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/COfflineCompare.h"
#include "dtmcore/CProcessChannel.h"
#include "dtmcore/ModuleFileInformation.h"
#include "dtmcore/StreamIO.h"
#include "grtdtm/CGRTChannelParameter.h"
#include "grtdtm/CGRTCommunication.h"
#include "grtdtm/GRTStringTable.h"
#include "grtdtm/ParentCall.h"
#include "platform/win/CodePage.h"
#include "servicebus/CKPXGRTProcessChannelParameter.h"
#include "servicebus/CRegisterCoil.h"
#include "servicebus/CZV7ModulConnection.h"
#include "servicebus/CZV7ServiceBusIM.h"
#include "servicebus/CZV7ValueCollection.h"

#include <charconv>
#include <string>

namespace {

// The layout number decides between an ANSI and a UTF-16 field of the same number of units. The
// last unit is left out of the result, so a field of 32 units gives at most 31 characters.
bool ReadTextBuffer(IStream* stream, ULONG layout, ULONG units, std::wstring* text)
{
    if (layout == CGRTParameter::OwnDataLayoutAnsi ? !ReadAnsiBuffer(stream, units, text)
                                                   : !ReadUtf16Buffer(stream, units, text))
        return false;
    *text = text->substr(0, units - 1);
    return true;
}

std::wstring Text(const CComBSTR& text)
{
    return text.m_str ? std::wstring(text.m_str) : std::wstring();
}

}  // namespace

// The order of construction matters: the process channels and their factory take the raw pointer
// of m_signals, so the collections must exist first. Several helpers get the address of m_slot or
// m_moduleId or the data set itself, which ties them to this object: it must stay at its address
// and outlive them.
CGRTParameter::CGRTParameter(CDataSetFunctions* functions, CLanguageResources* language,
                             std::shared_ptr<CBrenkHWDBProxy> database, CGRTCommunication* const* communication)
    : CDtmParameter(functions, language), m_database(std::move(database)), m_communication(communication)
{
    CBrenkHWDBProxy* catalogue = m_database.get();
    m_allowedValues = std::make_unique<CCatalogueAllowedValues>(catalogue);
    m_parameters = std::make_unique<CZV7ValueCollection>(catalogue, CZV7ValueCollection::KindParameters, false, this);
    m_signals = std::make_unique<CZV7ValueCollection>(catalogue, CZV7ValueCollection::KindSignals, false, this);
    m_diagnoses = std::make_unique<CZV7ValueCollection>(catalogue, CZV7ValueCollection::KindDiagnoses, false, this);
    for (CZV7ValueCollection* values : {m_parameters.get(), m_signals.get(), m_diagnoses.get()})
        values->SetLanguageResources(language);
    m_im = std::make_unique<CZV7ServiceBusIM>(&m_slot, catalogue, language);
    // The address is passed and not the number, because the module id can still change after
    // construction, through SetDeviceType or ChangeModule.
    m_connection = std::make_unique<CZV7ModulConnection>(catalogue, &m_moduleId, language);
    m_rights = std::make_unique<CAccessRights>(functions, language, CAccessRights::IoModuleDenialTextId);
    m_audit =
        std::make_unique<CAuditTrail>(m_auditProperties, m_auditDocuments, m_allowedValues.get(), m_slot, language);
    m_offlineCompare = std::make_unique<COfflineCompare>(PropertiesField(), XmlMsgField(), language,
                                                         COfflineCompare::T_MESSAGE_TEXTS{GRT_TEXT_COMPARE_MISSING,
                                                                                          GRT_TEXT_COMPARE_DIFFERS,
                                                                                          GRT_TEXT_COMPARE_UNREADABLE});
    m_processChannels = std::make_unique<CProcessChannel>(
        catalogue, &m_moduleId, m_signals.get(), &XmlMsgField(),
        CKPXGRTProcessChannelParameter::MakeFactory(functions, &XmlMsgField(), &m_slot, m_signals.get()));
    // The register numbers follow the module id; a LONG and a ULONG of one
    // object may alias.
    m_registerCoil = std::make_unique<CRegisterCoil>(catalogue, reinterpret_cast<const ULONG*>(&m_moduleId));
    m_registerCoil->SetLanguageResources(language);
    if (language)
        language->SetLanguage(ILanguageResources::English);
    // Comes last and gives the new data set its default name and slot. The collections stay
    // unfilled until a module id is set and EnsureModuleCollections runs.
    InitOwnData();
}

// Builds a data set without functions, texts or catalogue. The methods that need the catalogue
// test m_database and return false here.
CGRTParameter::CGRTParameter(CGRTCommunication* const* communication)
    : CGRTParameter(nullptr, nullptr, nullptr, communication)
{
}

// Tears down in an order that keeps the raw pointers valid: the channels go while m_signals still
// exists, the parent links go before the interfaces they were made from are revoked, and the
// helpers go in the reverse order of their creation.
CGRTParameter::~CGRTParameter()
{
    if (m_processChannels)
        m_processChannels->RemoveAllChannels();
    DeleteSignalCollections();
    m_changeIdLink.reset();
    m_diagnosisLink.reset();
    m_parentHandler.reset();
    m_parentOnlineAccess.Revoke();
    m_parentProperties.Revoke();
    m_registerCoil.reset();
    m_processChannels.reset();
    m_offlineCompare.reset();
    m_audit.reset();
    m_rights.reset();
    m_connection.reset();
    m_im.reset();
    m_diagnoses.reset();
    m_signals.reset();
    m_parameters.reset();
}

// English is set beforehand, so it remains the answer when GetLanguage writes nothing, as may
// happen in a data set without language resources.
E_IF_BRENK_LANGUAGE_INDEX CGRTParameter::Language() const
{
    LONG language = ILanguageResources::English;
    GetLanguage(&language);
    return static_cast<E_IF_BRENK_LANGUAGE_INDEX>(language);
}

// m_communication points to the owner's pointer and not to the communication object. The object
// can therefore appear, change or vanish after construction, and both levels have to be tested for
// null at each use.
CGRTCommunication* CGRTParameter::Communication() const
{
    CGRTCommunication* const* holder = m_communication.load();
    return holder ? *holder : nullptr;
}

CServicebusAdapter* CGRTParameter::Adapter() const
{
    CGRTCommunication* communication = Communication();
    return communication ? communication->GetServicebusAdapter() : nullptr;
}

bool CGRTParameter::CommunicationSet() const
{
    CGRTCommunication* communication = Communication();
    return communication && communication->IsCommunicationSet();
}

// The audit trail was constructed with these two members before they had been filled, so they are
// brought up to date each time the trail is handed out. Code that needs the trail should come
// through here and not use m_audit directly.
CAuditTrail* CGRTParameter::GetAuditTrail()
{
    m_auditProperties = GetProperties();
    m_auditDocuments = GetXmlMsg();
    return m_audit.get();
}

void CGRTParameter::SetPrivateDialogEnabled(BYTE enabled)
{
    m_privateDialogEnabled = enabled;
}

// --- Parent link --------------------------------------------------------------

bool CGRTParameter::IsBound()
{
    // The lock must be recursive, since ConnectToParent already holds it when it calls this
    // method. All three links are needed: a binding that got the online access but not the
    // properties does not count as bound.
    std::lock_guard<std::recursive_mutex> lock(m_bindLock);
    return m_changeIdLink && m_diagnosisLink && m_parentHandler;
}

// Returns a copy of the shared pointer, so a caller can work with the link after the lock is
// released, even if a new binding replaces the member meanwhile.
std::shared_ptr<CChangeIDProxy> CGRTParameter::GetChangeIdLink()
{
    std::lock_guard<std::recursive_mutex> lock(m_bindLock);
    return m_changeIdLink;
}

std::shared_ptr<CZV7ServiceBusDiagnoseProxy> CGRTParameter::GetDiagnosisLink()
{
    std::lock_guard<std::recursive_mutex> lock(m_bindLock);
    return m_diagnosisLink;
}

std::shared_ptr<CKPXParentHandler> CGRTParameter::GetParentHandler()
{
    std::lock_guard<std::recursive_mutex> lock(m_bindLock);
    return m_parentHandler;
}

CComBSTR CGRTParameter::GetParentSystemTag()
{
    std::lock_guard<std::recursive_mutex> lock(m_bindLock);
    return m_parentSystemTag;
}

// The result is null when there are no properties, no container, or a container without the
// topology interface. Callers test the pointer, as no error code is returned.
void CGRTParameter::GetFrameTopology(CDtmProperties* properties, CComPtr<IFrameTopology>* topology)
{
    *topology = nullptr;
    if (!properties)
        return;
    CComPtr<IFrameContainer> container = properties->GetContainer();
    if (container)
        container->QueryInterface(&(*topology));
}

// Finds the system tag of the parent DTM once and keeps it. m_parentResolved ends the search for
// later calls, while a failed GetParentNodes leaves it unset, so that the next call asks the frame
// again.
bool CGRTParameter::ResolveParentSystemTag(CDtmProperties* properties)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_bindLock);
        if (m_parentResolved)
            return true;
        CComPtr<IFrameTopology> topology;
        GetFrameTopology(properties, std::addressof(topology));
        if (!topology) {
            m_parentResolved = true;
            return false;
        }
        CComBSTR list;
        if (topology->GetParentNodes(properties->GetSystemTag(), &list) != S_OK)
            return false;
        bool found = false;
        if (FDTXMLMsg* xml = GetXmlMsg()) {
            CComBSTR tag;
            // The primary parent is preferred. Where the list names none, the first entry, index
            // 0, is taken.
            found = xml->ReadPrimaryParentSystemTag(list, tag);
            if (!found)
                found = xml->ReadSystemTagList(list, 0, tag);
            if (found)
                m_parentSystemTag = tag;
        }
        m_parentResolved = true;
        return found;
    } catch (...) {
        return false;
    }
}

// Binds in steps: find the parent's tag, borrow the parent from the topology, then register its
// two interfaces and build the links on them. If one interface is missing the result is false and
// IsBound stays false, so a later call runs through the steps again.
bool CGRTParameter::ConnectToParent(CDtmProperties* properties)
{
    std::lock_guard<std::recursive_mutex> lock(m_bindLock);
    if (IsBound())
        return true;
    bool result = false;
    try {
        result = ResolveParentSystemTag(properties);
        if (!result)
            return false;
        CComPtr<IFrameTopology> topology;
        GetFrameTopology(properties, std::addressof(topology));
        CComPtr<IUnknown> parent;
        if (!topology || topology->GetDtmForSystemTag(m_parentSystemTag, &parent) != S_OK || !parent)
            return result;
        // The frame counts what it lends: the data set keeps one loan of
        // its parent, and a binding tried again gives its extra one back.
        if (m_parentLent) {
            // The new loan was taken just above and the old one is returned here. In this order
            // the frame's count goes from 1 to 2 and back to 1, and does not drop to 0 while the
            // data set still uses the parent.
            VARIANT_BOOL released = VARIANT_FALSE;
            topology->ReleaseDtmForSystemTag(m_parentSystemTag, &released);
        }
        m_parentLent = true;

        if (m_parentOnlineAccess.Register(parent)) {
            m_changeIdLink = std::make_shared<CChangeIDProxy>(m_parentOnlineAccess);
            m_diagnosisLink = std::make_shared<CZV7ServiceBusDiagnoseProxy>(m_parentOnlineAccess);
        } else {
            result = false;
        }
        // The parent handler is given both interfaces, so it is made last. It also gets the
        // address of m_slot and so depends on this data set staying alive.
        if (m_parentProperties.Register(parent))
            m_parentHandler = std::make_shared<CKPXParentHandler>(m_parentOnlineAccess, m_parentProperties, &m_slot);
        else
            result = false;
        return result;
    } catch (...) {
        return result;
    }
}

void CGRTParameter::ReleaseParentDtm()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_bindLock);
        // Only a parent the topology lent goes back: the frame refuses
        // (and warns about) a DTM handed back that it never handed out.
        if (!m_parentLent)
            return;
        // Cleared before the frame is called, so a second call, or one after an exception in here,
        // does not return the same loan twice.
        m_parentLent = false;
        CComPtr<IFrameTopology> topology;
        GetFrameTopology(GetProperties(), std::addressof(topology));
        VARIANT_BOOL released = VARIANT_FALSE;
        if (topology)
            topology->ReleaseDtmForSystemTag(m_parentSystemTag, &released);
    } catch (...) {
    }
}

bool CGRTParameter::StartParentCyclicRead()
{
    // Only S_OK counts as started; other success codes such as S_FALSE give false.
    return CallParent(m_parentOnlineAccess, [](IBRENK_PrivateOnlineAccess* p) { return p->startCyclicRead(); }) == S_OK;
}

void CGRTParameter::StopParentCyclicRead()
{
    CallParent(m_parentOnlineAccess, [](IBRENK_PrivateOnlineAccess* p) { return p->stopCyclicRead(); });
}

// Resets the job of every collection that can have one: the three of the module, then the
// parameters and diagnoses of each signal and the shared diagnosis collection. The per-signal part
// runs under m_signalLock, so the lists cannot be rebuilt during the walk.
bool CGRTParameter::ResetJobs()
{
    try {
        for (CZV7ValueCollection* values : {m_parameters.get(), m_signals.get(), m_diagnoses.get()})
            if (values)
                values->ResetJob();
        std::lock_guard<std::recursive_mutex> hold(m_signalLock);
        for (auto& entry : m_signalParameters)
            entry.second->ResetJob();
        if (m_signalDiagnosisWork)
            m_signalDiagnosisWork->ResetJob();
        for (auto& entry : m_signalDiagnoses)
            entry.second->ResetJob();
        return true;
    } catch (...) {
        return false;
    }
}

// The null key is refused before the link is looked at, so E_POINTER means a wrong call and
// E_FAIL, at this level, a parent that is not bound. The link is copied first, and m_bindLock is
// free again while the parent works.
HRESULT CGRTParameter::RegisterOnlineClient(BSTR key)
{
    if (!key)
        return E_POINTER;
    const std::shared_ptr<CChangeIDProxy> link = GetChangeIdLink();
    return link ? link->RegisterOnlineClient(key) : E_FAIL;
}

HRESULT CGRTParameter::UnregisterOnlineClient(BSTR key)
{
    if (!key)
        return E_POINTER;
    const std::shared_ptr<CChangeIDProxy> link = GetChangeIdLink();
    return link ? link->UnregisterOnlineClient(key) : E_FAIL;
}

HRESULT CGRTParameter::Commit(SHORT accept)
{
    const std::shared_ptr<CChangeIDProxy> link = GetChangeIdLink();
    return link ? link->Commit(accept) : E_FAIL;
}

// Like the client calls, this reports E_POINTER for a missing result pointer and E_FAIL without a
// bound parent. In both cases id is not written.
HRESULT CGRTParameter::GetNewChangeId(SHORT force, USHORT* id)
{
    if (!id)
        return E_POINTER;
    const std::shared_ptr<CChangeIDProxy> link = GetChangeIdLink();
    return link ? link->GetNewChangeId(force, id) : E_FAIL;
}

// Without communication the answer is given here and the parent is not asked. The reading pointer
// may be null in that case; with communication it is passed on unchanged.
HRESULT CGRTParameter::IsChanged(SHORT* consistent, SHORT* reading)
{
    if (!consistent)
        return E_POINTER;
    if (!CommunicationSet()) {
        // Offline the data set's values are its own.
        *consistent = -1;
        if (reading)
            *reading = 0;
        return S_OK;
    }
    const std::shared_ptr<CChangeIDProxy> link = GetChangeIdLink();
    return link ? link->IsChanged(consistent, reading) : E_FAIL;
}

// --- The module -----------------------------------------------------------------

bool CGRTParameter::ReadHartChannels(LONG moduleId, LONG* channels)
{
    return m_database && m_database->getModulHartChannels(moduleId, channels);
}

// Makes all module-dependent data fit m_moduleId. When the ids already agree it returns at once,
// so callers can use it freely before each access. Otherwise it loads the descriptions, sets the
// channel count, makes the process channels, builds the bit length table and at last the
// per-signal collections.
bool CGRTParameter::EnsureModuleCollections()
{
    if (m_moduleId == m_loadedModuleId)
        return true;
    try {
        if (!m_database)
            return false;
        // One copy of the id serves the whole build, so the loads and the final mark in
        // m_loadedModuleId speak of the same module.
        const LONG moduleId = m_moduleId;
        // The collections are being refilled: until the build ends they
        // describe no module.
        m_loadedModuleId = NoModule;
        LONG channels = 0;
        if (!m_parameters->LoadDescriptions(moduleId) || !m_signals->LoadDescriptions(moduleId) ||
            !m_diagnoses->LoadDescriptions(moduleId) || !ReadHartChannels(moduleId, &channels))
            return false;
        // A negative count is taken as 0. Cast directly to ULONG, -1 would become 4294967295
        // channels.
        SetChannelCount(static_cast<ULONG>(channels < 0 ? 0 : channels));
        if (!CreateProcessChannels())
            return false;
        m_registerCoil->BuildBitLengthTable();
        // Set after the steps that can return false. A build that stops earlier leaves NoModule
        // here, and the next call starts over instead of using half-filled collections.
        m_loadedModuleId = moduleId;
        BuildSignalCollections();
        return true;
    } catch (...) {
        return false;
    }
}

// The old channels go first, so a second call replaces them and does not add to them. The && chain
// ends at the first failure, and no channels are made without a device type record.
bool CGRTParameter::CreateProcessChannels()
{
    T_DEVICE_TYPE_INFO deviceType;
    return m_processChannels->RemoveAllChannels() && GetDeviceTypeInfo(&deviceType) &&
           m_processChannels->CreateChannels(deviceType);
}

// The lock is taken again here although BuildSignalCollections may hold it already, which a
// recursive mutex allows. Pointers handed out earlier by the two Find methods are invalid
// afterwards.
void CGRTParameter::DeleteSignalCollections()
{
    std::lock_guard<std::recursive_mutex> hold(m_signalLock);
    m_signalParameters.clear();
    m_signalDiagnoses.clear();
    m_signalDiagnosisWork.reset();
}

// Walks the signals of the module and gives each its own parameter and diagnosis collection,
// stored under the signal's handle. m_signals must already be loaded for the current module,
// because the walk reads the signals from there.
bool CGRTParameter::BuildSignalCollections()
{
    std::lock_guard<std::recursive_mutex> hold(m_signalLock);
    DeleteSignalCollections();
    CBrenkHWDBProxy* catalogue = m_database.get();
    ILanguageResources* language = GetLanguageResources();
    m_signalDiagnosisWork =
        std::make_unique<CZV7ValueCollection>(catalogue, CZV7ValueCollection::KindDiagnoses, true, this);
    m_signalDiagnosisWork->SetLanguageResources(language);
    bool anyBuilt = false;
    // The first pass asks for the start of the list, later ones for the next signal. The walk ends
    // when a read fails or reports a status other than StatusDelivered.
    for (bool first = true;; first = false) {
        T_ZV7_VALUE signal;
        int status = 0;
        if (!m_signals->ReadValues(false, first, false, &signal, &status) ||
            status != CZV7ValueCollection::StatusDelivered)
            break;
        auto parameters =
            std::make_unique<CZV7ValueCollection>(catalogue, CZV7ValueCollection::KindParameters, true, this);
        auto diagnoses =
            std::make_unique<CZV7ValueCollection>(catalogue, CZV7ValueCollection::KindDiagnoses, true, this);
        parameters->SetLanguageResources(language);
        diagnoses->SetLanguageResources(language);
        // The signal's diagnoses are also copied into m_signalDiagnosisWork, which thus gathers
        // those of the signals walked. The two lists get their entries together, so a handle found
        // in one is also in the other.
        if (parameters->LoadDescriptions(signal.handle) && diagnoses->LoadDescriptions(signal.handle) &&
            m_signalDiagnosisWork->CopyValuesFrom(diagnoses.get())) {
            m_signalParameters.emplace_back(signal.handle, std::move(parameters));
            m_signalDiagnoses.emplace_back(signal.handle, std::move(diagnoses));
            // Once one signal has been built, a later one that fails is left out and the walk goes
            // on. A failure before that ends the build with false.
            anyBuilt = true;
        } else if (!anyBuilt) {
            return false;
        }
    }
    return true;
}

ULONG CGRTParameter::GetSignalParameterCollectionCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_signalLock);
    return static_cast<ULONG>(m_signalParameters.size());
}

// The collection still belongs to m_signalParameters. The pointer is good until the lists are next
// cleared or rebuilt, so it should be fetched anew after a change of module. A handle that is not
// in the list gives null.
CZV7ValueCollection* CGRTParameter::FindSignalParameters(LONG handle)
{
    std::lock_guard<std::recursive_mutex> hold(m_signalLock);
    for (auto& entry : m_signalParameters)
        if (entry.first == handle)
            return entry.second.get();
    return nullptr;
}

CZV7ValueCollection* CGRTParameter::FindSignalDiagnoses(LONG handle)
{
    std::lock_guard<std::recursive_mutex> hold(m_signalLock);
    for (auto& entry : m_signalDiagnoses)
        if (entry.first == handle)
            return entry.second.get();
    return nullptr;
}

// Switches to another module or stays with the old one. If the module goes from 5 to 7 and 7
// cannot be described, the id returns to 5 and the collections are filled again for 5, because the
// failed attempt has already overwritten them.
bool CGRTParameter::ChangeModule(LONG moduleId)
{
    const LONG previous = m_moduleId;
    m_moduleId = moduleId;
    if (EnsureModuleCollections())
        return true;
    GetModuleLogger().LogFormatA("I/O module: module %ls cannot be described, the previous module stays",
                                 std::to_wstring(moduleId).c_str());
    m_moduleId = previous;
    EnsureModuleCollections();
    return false;
}

// The first attribute of the device type element carries the module id. An exception while reading
// it becomes false.
bool CGRTParameter::SetDeviceType(DTMDeviceTypeElement deviceType)
{
    try {
        m_moduleId = XmlLongValue(deviceType.attributes[0]);
        return EnsureModuleCollections();
    } catch (...) {
        return false;
    }
}

// The caller receives a new object and with it the ownership. Exceptions, such as those for lack
// of memory, turn into null.
CFDTChannelParameter* CGRTParameter::CreateChannelParameter(ULONG index, CDataSetFunctions* functions)
{
    try {
        return new CGRTChannelParameter(static_cast<LONG>(index), functions);
    } catch (...) {
        return nullptr;
    }
}

bool CGRTParameter::InitOwnData()
{
    CDtmParameter::SetName(CComBSTR(DefaultName));
    m_slot = DefaultSlot;
    return true;
}

// True says that the path could be put together, not that the file had any text. GetDeviceTypeInfo
// therefore looks at whether the text is empty and not at this result.
bool CGRTParameter::ReadGsdText()
{
    m_gsdText.Empty();
    CComBSTR folder;
    CComBSTR file;
    CLanguageResources* language = GetLanguageResources();
    if (!GetModuleDirectory(std::addressof(folder)) || !language ||
        !language->LoadText(GRT_TEXT_GSD_FILE, std::addressof(file)))
        return false;
    const std::wstring path = Text(folder) + L"\\" + Text(file);
    CGSDLoader(path.c_str()).ReadAll(std::addressof(m_gsdText));
    return true;
}

// Describes the module currently set, looked up by its id and not by its position in the
// catalogue. It is called from CreateProcessChannels while the collections are still being built,
// so it must not call EnsureModuleCollections itself.
bool CGRTParameter::GetDeviceTypeInfo(T_DEVICE_TYPE_INFO* info)
{
    if (!info || !m_database)
        return false;
    try {
        T_ZV7_MODULINFO module;
        if (!m_database->getModulInformationByModulID(m_moduleId, Language(), &module))
            return false;
        T_DEVICE_TYPE_INFO filled;
        filled.name = (Text(module.sTypNumber) + L" " + Text(module.sModulName)).c_str();
        CLanguageResources* language = GetLanguageResources();
        if (language)
            language->LoadText(GRT_TEXT_VENDOR, std::addressof(filled.vendor));
        ReadGsdText();
        filled.deviceTypeInformation = m_gsdText;
        if (filled.deviceTypeInformation.IsEmpty() && language)
            language->LoadText(GRT_TEXT_NO_GSD, std::addressof(filled.deviceTypeInformation));
        filled.manufacturerId = ManufacturerId;
        filled.deviceTypeId = static_cast<ULONG>(m_moduleId);
        filled.languageCount = 2;
        filled.languageIds[0] = 0x0407;
        filled.languageIds[1] = 0x0409;
        filled.requiredProtocol = ProtocolStationBus;
        LONG channels = 0;
        // A module whose channel count cannot be read gives no record at all, and info stays
        // untouched. With a known count, 0 means no supported protocol and any other number means
        // HART.
        if (!ReadHartChannels(m_moduleId, &channels))
            return false;
        filled.supportedProtocol = channels != 0 ? ProtocolHart : 0;
        // The raw string pointers are passed as output places. They are still empty here because
        // the record is new; a string already held would be lost without being freed.
        GetModuleVersionAndDate(&filled.version.m_str, &filled.date.m_str);
        filled.subDeviceType = std::to_wstring(m_moduleId).c_str();
        *info = filled;
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetIconPath(CComBSTR* path)
{
    if (!path)
        return false;
    CComBSTR folder;
    CComBSTR file;
    CLanguageResources* language = GetLanguageResources();
    if (!GetModuleDirectory(std::addressof(folder)) || !language ||
        !language->LoadText(GRT_TEXT_DEVICE_ICON, std::addressof(file)))
        return false;
    *path = (Text(folder) + L"\\" + Text(file)).c_str();
    return true;
}

// Nothing is available without communication. With it, the ids 2001 to 2004 are, and so is each id
// from FirstSignalFunction upwards, without an upper limit, which covers the functions
// AddSignalFunctions numbers by signal position.
bool CGRTParameter::IsFunctionAvailable(LONG functionId)
{
    return CommunicationSet() && ((functionId >= 2001 && functionId <= 2004) || functionId > FirstSignalFunction - 1);
}

// --- Stream ---------------------------------------------------------------------

bool CGRTParameter::SaveOwnData(IStream* stream, bool clearDirty)
{
    try {
        CComBSTR name;
        CDtmParameter::GetName(std::addressof(name));
        if (!WriteULong(stream, OwnDataLayout) || !WriteUtf16Buffer(stream, Text(name), NameUnits) ||
            !WriteULong(stream, static_cast<ULONG>(m_slot)) || !WriteULong(stream, static_cast<ULONG>(m_moduleId)) ||
            !WriteUtf16Buffer(stream, m_comment, CommentUnits))
            return false;
        // The module id alone does not mean that the collections fit it. They are brought into
        // line here, before their values follow the id in the stream.
        if (!EnsureModuleCollections())
            return false;
        if (!m_parameters->Save(stream, clearDirty) || !m_signals->Save(stream, clearDirty) ||
            !m_processChannels->Save(stream, clearDirty))
            return false;
        // Held from the count to the last collection, so the number written agrees with the
        // collections that follow it.
        std::lock_guard<std::recursive_mutex> hold(m_signalLock);
        if (!WriteULong(stream, static_cast<ULONG>(m_signalParameters.size())))
            return false;
        for (auto& entry : m_signalParameters)
            if (!entry.second->Save(stream, clearDirty))
                return false;
        return true;
    } catch (...) {
        return false;
    }
}

// Reads the fixed head of the stream and leaves the collections to TakeOwnData. Two layouts are
// accepted, which differ in how the texts are stored. Saving uses OwnDataLayout, so a data set
// read with ANSI texts changes to the UTF-16 form when it is next stored.
bool CGRTParameter::LoadOwnData(IStream* stream, ULONG)
{
    try {
        ULONG layout = 0;
        std::wstring name;
        ULONG slot = 0;
        LONG moduleId = 0;
        std::wstring comment;
        if (!ReadULong(stream, &layout) || (layout != OwnDataLayout && layout != OwnDataLayoutAnsi))
            return false;
        if (!ReadTextBuffer(stream, layout, NameUnits, &name) || !ReadULong(stream, &slot) ||
            !ReadLong(stream, &moduleId) || !ReadTextBuffer(stream, layout, CommentUnits, &comment))
            return false;
        return TakeOwnData(name, static_cast<LONG>(slot), moduleId, comment, stream);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::TakeOwnData(const std::wstring& name, LONG slot, LONG moduleId, const std::wstring& comment,
                                IStream* stream)
{
    // Tested before the module is switched, so a stream with a bad slot leaves the data set
    // unchanged.
    if (slot < DefaultSlot || slot > LastSlot) {
        GetModuleLogger().LogFormatA("I/O module: a stored slot %ls is no slot", std::to_wstring(slot).c_str());
        return false;
    }
    // The collections must describe the stored module before Load fills them, since the values in
    // the stream belong to that module.
    if (!ChangeModule(moduleId))
        return false;
    ULONG count = 0;
    // The channels were made before the stored flags were read: made anew
    // so that a protected channel is still protected.
    bool read = m_parameters->Load(stream) && m_signals->Load(stream) && m_processChannels->Load(stream) &&
                CreateProcessChannels() && ReadULong(stream, &count);
    if (read) {
        std::lock_guard<std::recursive_mutex> hold(m_signalLock);
        // The stored count must match the signals the catalogue gives now. With 4 stored and 3
        // built, read becomes false and the loop does not run, so no values are assigned to the
        // wrong signals.
        read = count == m_signalParameters.size();
        for (auto it = m_signalParameters.begin(); read && it != m_signalParameters.end(); ++it)
            read = it->second->Load(stream);
    }
    if (!read)
        return false;
    // Name, slot and comment are taken after everything has been read. A stream that breaks off
    // leaves these three as they were.
    CDtmParameter::SetName(CComBSTR(name.c_str()));
    m_slot = slot;
    m_comment = comment;
    return true;
}

// --- Parameter document ---------------------------------------------------------

bool CGRTParameter::GetParameters(CComBSTR* document)
{
    FDTXMLMsg* xml = GetXmlMsg();
    if (!document || !xml)
        return false;
    try {
        CComBSTR icon;
        if (GetIconPath(std::addressof(icon)))
            xml->AddParameterDeviceIcon(icon, *document);
        for (ULONG channel = 0; channel < GetChannelCount(); ++channel) {
            CFDTChannelParameter* parameter = nullptr;
            if (!GetChannelParameter(channel, &parameter) || !parameter)
                return false;
            CComBSTR name;
            parameter->GetChannelName(std::addressof(name));
            if (!xml->AddChannelReference(name, *document))
                return false;
        }
        if (!xml->AddMasterSlaveBus(SlotByte(), CComBSTR(L""), *document))
            return false;
        return AddExportedVariables(document);
    } catch (...) {
        return false;
    }
}

// Adds one value to the list as a pair of name and text. A value that is not visible is left out
// and still counts as success; false means that the collection does not know the handle.
bool CGRTParameter::AppendVariable(CZV7ValueCollection* values, LONG handle, XmlNameValueList& variables)
{
    T_ZV7_VALUE value;
    if (!values->GetValue(handle, &value))
        return false;
    if (value.visible != 1)
        return true;
    const float number = CKPXGRTProcessChannelParameter::ToFloat(value.value.vValue);
    // The longest float in this form needs 47 characters: a sign, 39 digits, the point and 6
    // decimals, so 64 are enough.
    char text[64];
    // std::to_chars ignores the locale, so 1.5 becomes "1.500000" with a point on every system. It
    // writes no terminating zero, which is why the length is taken from written.ptr.
    const auto written = std::to_chars(text, text + sizeof(text), number, std::chars_format::fixed, 6);
    T_TEXT_PAIR variable;
    variable.first = value.name.vValue.vt == VT_BSTR ? value.name.vValue.bstrVal : L"";
    variable.second =
        zv7::win::AnsiToWide(std::string_view(text, static_cast<std::size_t>(written.ptr - text))).c_str();
    variables.Append(variable);
    return true;
}

// The catalogue gives the handles and their order, and the collections give the values. Module
// parameters come first, then those of each signal. Each inner loop ends when the catalogue has no
// entry for the next position.
bool CGRTParameter::AddExportedVariables(CComBSTR* document)
{
    if (!m_database || !EnsureModuleCollections())
        return false;
    XmlNameValueList variables;
    T_ZV7_VALUE described;
    for (ULONG position = 0; m_database->getParameterInformation(m_moduleId, Language(), position, &described);
         ++position)
        if (!AppendVariable(m_parameters.get(), described.handle, variables))
            return false;
    std::lock_guard<std::recursive_mutex> hold(m_signalLock);
    for (auto& entry : m_signalParameters)
        for (ULONG position = 0;
             m_database->getSignalParameterInformation(entry.first, Language(), position, &described); ++position)
            if (!AppendVariable(entry.second.get(), described.handle, variables))
                return false;
    return GetXmlMsg()->AddExportedVariables(CComBSTR(VariablesGroup), variables, *document);
}

// The lock is kept in m_frameLock, whose id ApplyNameAndSlot checks later. Each successful call
// needs a ReleaseFrameLock.
bool CGRTParameter::AcquireFrameLock(LONG level)
{
    return m_frameLock.Acquire(GetDataSetFunctions(), level);
}

bool CGRTParameter::ReleaseFrameLock()
{
    return m_frameLock.Release(GetDataSetFunctions());
}

bool CGRTParameter::IsDataSetLocked() const
{
    return m_frameLock.IsHeld();
}

// Requires that this data set holds the frame lock, so AcquireFrameLock has to come first, and
// that the user has at least planning rights. Nothing is changed before both are checked. The save
// request comes last, when the new name and slot are already in place.
bool CGRTParameter::ApplyNameAndSlot(const std::wstring& name, LONG slot)
{
    CDataSetFunctions* functions = GetDataSetFunctions();
    if (!functions || !functions->IsLockOwner(m_frameLock.LockId()) || !functions->HasUserLevel(PlanningEngineer))
        return false;
    SetModified();
    m_slot = slot;
    CDtmParameter::SetName(CComBSTR(name.c_str()));
    functions->SaveRequest();
    return true;
}

// Takes over slot and name from a parameter document. The document is read and checked before the
// lock is requested, so a useless one does not lock the data set.
LONG CGRTParameter::SetParameters(CComBSTR document)
{
    FDTXMLMsg* xml = GetXmlMsg();
    if (!xml)
        return ParametersRefused;
    try {
        BYTE address = 0;
        CComBSTR tag;
        bool found = false;
        if (!xml->ReadBusAddress(document, address, tag, found))
            return ParametersRefused;
        // The slot feeds the tunnel's head and the service-bus address: a
        // document naming no slot of the station changes nothing.
        if (!found || address < DefaultSlot || address > LastSlot) {
            GetModuleLogger().LogFormatA("I/O module: a parameter document's bus address %ls is no slot",
                                         std::to_wstring(address).c_str());
            return ParametersRefused;
        }
        if (!AcquireFrameLock(PlanningEngineer))
            return ParametersRefused;
        CComBSTR current;
        CDtmParameter::GetName(std::addressof(current));
        // A document without a tag, or with an empty one, changes the slot and keeps the present
        // name.
        std::wstring name = tag.m_str && tag.Length() > 0 ? Text(tag) : Text(current);
        LONG result = ApplyNameAndSlot(name, address) ? ParametersTaken : ParametersRefused;
        // A failed unlock replaces the earlier result. ParametersUnlockFailed therefore does not
        // tell whether name and slot were taken.
        if (!ReleaseFrameLock())
            result = ParametersUnlockFailed;
        return result;
    } catch (...) {
        return ParametersRefused;
    }
}

// --- Per-signal functions -------------------------------------------------------

bool CGRTParameter::AddSignalFunctions(CFunctionEntryList* functions)
{
    if (!functions || !Communication() || !m_database)
        return false;
    try {
        m_signals->SetAdapter(Adapter(), SlotByte());
        if (!EnsureModuleCollections())
            return false;
        CLanguageResources* language = GetLanguageResources();
        CComBSTR signalWord;
        if (language)
            language->LoadText(GRT_TEXT_SIGNAL, std::addressof(signalWord));
        const BYTE resize = GetModuleLogger().IsResizeEnabled() ? 1 : 0;
        const int count = m_signals->GetValueCount();
        for (int position = 0; position < count; ++position) {
            LONG handle = 0;
            T_ZV7_VALUE value;
            // Signals without a number, without a value or not marked as valid get no function.
            // The loop goes on, as later positions can still be valid.
            if (!m_database->getSignalNumber(m_moduleId, position, &handle) || !m_signals->GetValue(handle, &value) ||
                value.signal.bValid != 1)
                continue;
            // Each signal function has a text id of its own, and only GRT_SIGNAL_FUNCTION_TEXTS of
            // them exist. Beyond that number the id would run into other texts.
            if (position >= GRT_SIGNAL_FUNCTION_TEXTS) {
                GetModuleLogger().LogFormatA("I/O module: signal %ls has no parameter function",
                                             std::to_wstring(position).c_str());
                continue;
            }
            CFunctionEntry entry;
            // The id follows the signal's position and not the number of entries added. If
            // position 1 is skipped, position 2 still gets FirstSignalFunction + 2, so an id can
            // be turned back into its signal.
            entry.functionId = FirstSignalFunction + position;
            entry.progId = FrameControlProgId;
            entry.textId = GRT_TEXT_FIRST_SIGNAL_FUNCTION + position;
            entry.hasGUI = 1;
            entry.availability = FUNCTION_ALWAYS;
            entry.resizable = resize;
            entry.printable = 1;
            entry.kind = FUNCTION_KIND_OWN;
            entry.textFromResources = 0;
            // The label is put together here from the word for signal and the signal's tag, and
            // textFromResources is 0 to go with it. Without language resources only the tag
            // remains.
            entry.text = (Text(signalWord) + Text(value.signal.tag)).c_str();
            functions->Add(entry);
        }
        // Added after the loop and independent of it, so a module without valid signals still
        // offers its documentation. It has no window of its own, hence hasGUI 0.
        CFunctionEntry whole;
        whole.functionId = WholeDocumentation;
        whole.progId = FrameControlProgId;
        whole.hasGUI = 0;
        whole.availability = FUNCTION_ALWAYS;
        whole.printable = 1;
        whole.kind = FUNCTION_KIND_OWN;
        functions->Add(whole);
        return true;
    } catch (...) {
        return false;
    }
}
