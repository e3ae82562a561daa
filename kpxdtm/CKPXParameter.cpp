/*
 * Keeps the offline data set of a fieldbus station: name, bus address, module id, texts, label
 * data, parameter and signal values, and the channels brought in by the children in its slots. The
 * constructor links the helper objects to each other and to one shared catalogue database. The
 * module id selects the value descriptions and process channels, so the code that changes it calls
 * EnsureModuleCollections next. Saving writes a fixed sequence of parts, and loading reads them in
 * the same order into a separate data set before this one takes them over. Other methods build the
 * frame's parameter document and take name and bus address back under the frame lock.
 */
#include "kpxdtm/CKPXParameter.h"

#include "common/xmlhelperclass/XmlValueCopy.h"
#include "common/helperclass/CAccessRights.h"
#include "common/helperclass/CAuditTrail.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CCatalogueAllowedValues.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/CMarshalledChannel.h"
#include "dtmcore/COfflineCompare.h"
#include "dtmcore/ModuleFileInformation.h"
#include "dtmcore/StreamIO.h"
#include "common/helperclass/CDebugLogger.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CFDTProcessChannelParameter.h"
#include "dtmcore/CGRTChildHandler.h"
#include "dtmcore/CMarshalledChannel.h"
#include "dtmcore/CProcessChannel.h"
#include "kpxdtm/CChangeID.h"
#include "kpxdtm/CKPXBMCP.h"
#include "kpxdtm/CKPXChannelParameter.h"
#include "kpxdtm/CKPXChildRecords.h"
#include "kpxdtm/CKPXInformation.h"
#include "kpxdtm/CKPXMarshalledChannelParameter.h"
#include "kpxdtm/CKPXModullabelPrint.h"
#include "kpxdtm/CKPXOnlineParameter.h"
#include "kpxdtm/CKPXSlotChildren.h"
#include "kpxdtm/IKPXDiagnosisSource.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/win/CodePage.h"
#include "servicebus/CKPXGRTProcessChannelParameter.h"
#include "servicebus/CZV7ModulConnection.h"
#include "servicebus/CZV7ServiceBusDiagnose.h"
#include "servicebus/CZV7ServiceBusHLL.h"
#include "servicebus/CZV7ServiceBusIM.h"
#include "servicebus/CZV7ServiceBusOnlineCompare.h"
#include "servicebus/CZV7ValueCollection.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Forwards diagnosis requests to whatever object the owner holds at the moment of the call. While
// the owner holds none, the answer is false and the output arguments stay untouched.
class CKPXParameter::DiagnosisSource final : public IKPXDiagnosisSource {
public:
    explicit DiagnosisSource(const std::unique_ptr<CZV7ServiceBusDiagnose>* diagnosis) : m_diagnosis(diagnosis) { }
    bool GetDiagnosis(T_KPX_DIAGNOSIS* diagnosis, LONG* status) override
    {
        CZV7ServiceBusDiagnose* source = m_diagnosis->get();
        return source && source->GetDiagnosis(diagnosis, status);
    }

private:
    // Points at the owner's smart pointer, not at the object inside it, so an object made or
    // replaced later is found without telling this class. The owner must outlive it.
    const std::unique_ptr<CZV7ServiceBusDiagnose>* m_diagnosis;
};

// The order of construction matters, because the helpers receive raw pointers to those made before
// them: the change id needs the diagnosis source, the value collections need the change id, and
// the process channels need the signals.
CKPXParameter::CKPXParameter(CDataSetFunctions* functions, CLanguageResources* language,
                             std::shared_ptr<CBrenkHWDBProxy> database)
    : CDtmParameter(functions, language), m_database(std::move(database))
{
    CBrenkHWDBProxy* catalogue = m_database.get();
    // The keeper reads the station's diagnosis (made with the online
    // objects below) only while it exists.
    m_diagnosisSource = std::make_unique<DiagnosisSource>(&m_diagnosis);
    m_changeId = std::make_unique<CChangeID>(m_diagnosisSource.get());
    m_parameters =
        std::make_unique<CZV7ValueCollection>(catalogue, CZV7ValueCollection::KindParameters, false, m_changeId.get());
    m_signals =
        std::make_unique<CZV7ValueCollection>(catalogue, CZV7ValueCollection::KindSignals, false, m_changeId.get());
    m_diagnoses =
        std::make_unique<CZV7ValueCollection>(catalogue, CZV7ValueCollection::KindDiagnoses, false, m_changeId.get());
    for (CZV7ValueCollection* values : {m_parameters.get(), m_signals.get(), m_diagnoses.get()})
        values->SetLanguageResources(language);
    // Takes the addresses of m_onlineHolder and m_children, not their values, because both are
    // filled in further down. This also lets a later SetSlotChildren take effect without building
    // this object again.
    m_bmcp = std::make_unique<CKPXBMCP>(&m_onlineHolder, m_changeId.get(), &m_children);
    // The message and property fields are passed by address here and to the child handler, so that
    // objects placed in those fields after construction are found too.
    m_marshalled = std::make_unique<CMarshalledChannel>(&XmlMsgField(), &PropertiesField(), functions, language);
    m_childHandler = std::make_unique<CGRTChildHandler>(&XmlMsgField(), &PropertiesField(), &m_childCache);
    m_slotChildren = std::make_unique<CKPXSlotChildren>(m_marshalled.get(), m_childHandler.get(), &m_childCache);
    m_children = m_slotChildren.get();
    m_childCache.InvalidateAll();
    // One process channel per signal of the central module (the bundled
    // central modules have none; the slots' modules bring their own).
    m_processChannels = std::make_unique<CProcessChannel>(
        catalogue, &m_moduleId, m_signals.get(), &XmlMsgField(),
        CKPXGRTProcessChannelParameter::MakeFactory(functions, &XmlMsgField(), &m_moduleNumber, m_signals.get()));
    // The slot channels the DTM binds to its FDT channels (keys 0 to 15);
    // InitNew or Load adds a second set, saved and loaded with them.
    SetChannelCount(CKPXChannelParameter::SlotChannelCount);
    CreateChannelParameters();
    InitOwnData();
    m_onlineParameter = std::make_unique<CKPXOnlineParameter>();
    // From here on the holder, whose address was handed out above, leads to a real object; the
    // destructor clears it again before that object goes.
    m_onlineHolder = m_onlineParameter.get();
    CreateOnlineObjects();
    // Choice values are audited with their entries' texts.
    m_allowedValues = std::make_unique<CCatalogueAllowedValues>(catalogue);
    // The two audit fields are refreshed in GetAuditTrail, so the trail has to be fetched through
    // that method and not taken from m_audit directly.
    m_audit = std::make_unique<CAuditTrail>(m_auditProperties, m_auditDocuments, m_allowedValues.get(), m_auditSlot,
                                            language);
    const COfflineCompare::T_MESSAGE_TEXTS compareTexts{KPX_TEXT_COMPARE_MISSING, KPX_TEXT_COMPARE_DIFFERS,
                                                        KPX_TEXT_COMPARE_UNREADABLE};
    m_offlineCompare = std::make_unique<COfflineCompare>(PropertiesField(), XmlMsgField(), language, compareTexts);
}

// Copies the current property and message objects into the audit fields before it hands out the
// trail. The returned object stays owned by this data set.
CAuditTrail* CKPXParameter::GetAuditTrail()
{
    m_auditProperties = GetProperties();
    m_auditDocuments = GetXmlMsg();
    return m_audit.get();
}

CKPXParameter::~CKPXParameter()
{
    // The channels go first, while the signals and message field they were made with still exist.
    if (m_processChannels)
        m_processChannels->RemoveAllChannels();
    // Other helpers know the address of this holder, so it is set to null before the object behind
    // it is destroyed; otherwise they could still reach a deleted object.
    m_onlineHolder = nullptr;
    m_onlineParameter.reset();
}

// Turns a failed allocation or constructor into nullptr, so the caller has to test the result.
// Nothing here keeps the new object.
CFDTChannelParameter* CKPXParameter::CreateChannelParameter(ULONG index, CDataSetFunctions* functions)
{
    try {
        return new CKPXChannelParameter(static_cast<LONG>(index), functions);
    } catch (...) {
        return nullptr;
    }
}

// True only at the border between the two channel sets. With slot channels at 0 to 15 this is
// position 16: a stream ending there holds the whole first set, while one ending at position 7 is
// cut inside it.
bool CKPXParameter::MayEndBeforeChannelRecord(ULONG position) const
{
    return position == static_cast<ULONG>(CKPXChannelParameter::SlotChannelCount);
}

// Sets defaults for name and bus address only. The module id is left as it is and comes from
// SetDeviceType or from a load.
bool CKPXParameter::InitOwnData()
{
    SetName(CComBSTR(DefaultName));
    m_busAddress = DefaultBusAddress;
    return true;
}

namespace {

// Chooses the text encoding by the own-data version; the field length in units is the same for
// both, so the callers can share one reading sequence. Any version but the ANSI one is read as
// UTF-16, so the version must have been checked before.
bool ReadTextBuffer(IStream* stream, ULONG ownVersion, ULONG units, std::wstring* text)
{
    return ownVersion == CKPXParameter::OwnDataVersionAnsi ? ReadAnsiBuffer(stream, units, text)
                                                           : ReadUtf16Buffer(stream, units, text);
}

// Keeps at most units - 1 characters, which leaves room for a terminator in a buffer of that size:
// with 4 units, "ABCD" becomes "ABC". Pass at least 1, since 0 would wrap around and cut nothing.
std::wstring Cut(const std::wstring& text, ULONG units)
{
    return text.substr(0, units - 1);
}

}  // namespace

// Writes the own-data version ahead of the texts. LoadTexts does not read it back; ReadOwnData
// does, because it needs the version to choose the encoding.
bool CKPXParameter::SaveTexts(IStream* stream)
{
    CComBSTR name;
    GetName(std::addressof(name));
    // The third comment is stored before the second. LoadTexts reads them in this same order, and
    // changing one side alone would swap the two texts without any error.
    return WriteULong(stream, OwnDataVersion) && WriteUtf16Buffer(stream, name.m_str ? name.m_str : L"", NameUnits) &&
           WriteULong(stream, m_busAddress) && WriteLong(stream, m_moduleId) &&
           WriteUtf16Buffer(stream, m_comment1, CommentUnits) && WriteUtf16Buffer(stream, m_comment3, TextUnits) &&
           WriteUtf16Buffer(stream, m_comment2, TextUnits);
}

// Expects the stream just behind the version number. All fields are read into locals first, so a
// stream that ends early changes no member.
bool CKPXParameter::LoadTexts(IStream* stream, ULONG ownVersion)
{
    std::wstring name;
    ULONG busAddress = 0;
    LONG moduleId = 0;
    std::wstring comment1, comment2, comment3;
    if (!ReadTextBuffer(stream, ownVersion, NameUnits, &name) || !ReadULong(stream, &busAddress) ||
        !ReadLong(stream, &moduleId) || !ReadTextBuffer(stream, ownVersion, CommentUnits, &comment1) ||
        !ReadTextBuffer(stream, ownVersion, TextUnits, &comment3) ||
        !ReadTextBuffer(stream, ownVersion, TextUnits, &comment2))
        return false;
    SetName(CComBSTR(name.c_str()));
    m_busAddress = busAddress;
    m_moduleId = moduleId;
    m_comment1 = Cut(comment1, CommentUnits);
    m_comment2 = Cut(comment2, TextUnits);
    m_comment3 = Cut(comment3, TextUnits);
    return true;
}

// Stores two texts, the numbers, one flag byte and then the slot bytes as one raw block. The array
// sizes are part of the stream format, as no count is written with them.
bool CKPXParameter::SaveLabels(IStream* stream)
{
    if (!WriteUtf16Buffer(stream, m_labelTextA, TextUnits) || !WriteUtf16Buffer(stream, m_labelTextB, TextUnits))
        return false;
    for (LONG number : m_labelNumbers)
        if (!WriteLong(stream, number))
            return false;
    return WriteExactly(stream, &m_labelFlag, 1) &&
           WriteExactly(stream, m_labelSlots.data(), static_cast<ULONG>(m_labelSlots.size()));
}

// Mirror of SaveLabels. Members are assigned only after the last byte has arrived, so a short
// stream leaves the label data unchanged.
bool CKPXParameter::LoadLabels(IStream* stream, ULONG ownVersion)
{
    std::wstring textA, textB;
    std::array<LONG, LabelNumberCount> numbers{};
    BYTE flag = 0;
    std::array<BYTE, LabelSlotCount> slots{};
    if (!ReadTextBuffer(stream, ownVersion, TextUnits, &textA) ||
        !ReadTextBuffer(stream, ownVersion, TextUnits, &textB))
        return false;
    for (LONG& number : numbers)
        if (!ReadLong(stream, &number))
            return false;
    if (!ReadExactly(stream, &flag, 1) || !ReadExactly(stream, slots.data(), static_cast<ULONG>(slots.size())))
        return false;
    m_labelTextA = Cut(textA, TextUnits);
    m_labelTextB = Cut(textB, TextUnits);
    m_labelNumbers = numbers;
    m_labelFlag = flag;
    m_labelSlots = slots;
    return true;
}

// Writes texts, state, marshalled channels, labels, process channels, parameters, signals and
// change id, the exact sequence ReadOwnData expects. The diagnosis collection is not part of the
// stream. Any part that fails ends the save with false.
bool CKPXParameter::SaveOwnData(IStream* stream, bool clearDirty)
{
    try {
        LONG modified = 0;
        LONG state = 0;
        GetState(&modified, &state);
        if (!SaveTexts(stream) || !WriteLong(stream, state) || !m_marshalled->Save(stream) || !SaveLabels(stream) ||
            !m_processChannels->Save(stream, clearDirty))
            return false;
        // The value collections must belong to the current module before they are written, because
        // a load picks the descriptions by the stored module id and then reads the values against
        // them.
        if (m_moduleId != m_loadedModuleId && !EnsureModuleCollections())
            return false;
        return m_parameters->Save(stream, clearDirty) && m_signals->Save(stream, clearDirty) &&
               m_changeId->Save(stream);
    } catch (...) {
        return false;
    }
}

// Changes this object part by part while reading, so a failure can leave it half filled;
// LoadOwnData therefore calls it on a temporary data set. EnsureModuleCollections stands before
// the parameters and signals because LoadTexts has just supplied the module id and the values need
// that module's descriptions.
bool CKPXParameter::ReadOwnData(IStream* stream)
{
    ULONG version = 0;
    LONG state = 0;
    // Another own-data version would be read as garbage: refused.
    if (!ReadULong(stream, &version) || (version != OwnDataVersion && version != OwnDataVersionAnsi))
        return false;
    // The stored state is read past: a loaded data set is in state loaded.
    return LoadTexts(stream, version) && ReadLong(stream, &state) && m_marshalled->Load(stream) &&
           LoadLabels(stream, version) && m_processChannels->Load(stream) && EnsureModuleCollections() &&
           m_parameters->Load(stream) && m_signals->Load(stream) && m_changeId->Load(stream);
}

namespace {

// One part of a data set handed to another through its stream form.
template <class Save, class Load>
bool Hand(Save save, Load load)
{
    CComPtr<IStream> out;
    std::string bytes;
    // TRUE ties the global memory to the stream, so it is freed with the last reference. The bytes
    // then go into a second stream, which spares rewinding the one just written.
    if (CreateStreamOnHGlobal(nullptr, TRUE, &out) != S_OK || !save(out.p) ||
        !zv7::com::GetMemoryStreamBytes(out, bytes))
        return false;
    CComPtr<IStream> in;
    return zv7::com::CreateMemoryStream(bytes.data(), bytes.size(), &in) == S_OK && load(in.p);
}

}  // namespace

// Reads into a temporary data set, switches this one to the stored module, passes the larger parts
// across as streams and finally copies the plain fields. The helpers cannot simply be moved over,
// because they were built with addresses of members of the temporary object.
bool CKPXParameter::LoadOwnData(IStream* stream, ULONG)
{
    try {
        // Read whole into a data set of its own first, so that a stream cut
        // or broken anywhere leaves this data set as it was.
        CKPXParameter read(GetDataSetFunctions(), GetLanguageResources(), m_database);
        // A wrong version or a broken stream ends here, before any member of this data set has
        // been touched.
        if (!read.ReadOwnData(stream))
            return false;
        // EnsureModuleCollections works on m_moduleId, so the new id has to be set before the
        // call. The previous one is kept to put it back if the descriptions cannot be loaded.
        const LONG previousModule = m_moduleId;
        m_moduleId = read.m_moduleId;
        if (!EnsureModuleCollections()) {
            m_moduleId = previousModule;
            return false;
        }
        if (!Hand([&](IStream* s) { return read.m_marshalled->Save(s); },
                  [&](IStream* s) { return m_marshalled->Load(s); }) ||
            !Hand([&](IStream* s) { return read.m_processChannels->Save(s, false); },
                  [&](IStream* s) { return m_processChannels->Load(s); }) ||
            // Made before the stored flags were read: made anew so that a
            // protected channel is still protected.
            !CreateProcessChannels() ||
            !Hand([&](IStream* s) { return read.m_parameters->Save(s, false); },
                  [&](IStream* s) { return m_parameters->Load(s); }) ||
            !Hand([&](IStream* s) { return read.m_signals->Save(s, false); },
                  [&](IStream* s) { return m_signals->Load(s); }) ||
            !Hand([&](IStream* s) { return read.m_changeId->Save(s); },
                  [&](IStream* s) { return m_changeId->Load(s); }))
            return false;
        // The plain fields follow last, after the steps that can report a failure.
        CComBSTR name;
        read.GetName(std::addressof(name));
        SetName(name);
        m_busAddress = read.m_busAddress;
        m_comment1 = read.m_comment1;
        m_comment2 = read.m_comment2;
        m_comment3 = read.m_comment3;
        m_labelTextA = read.m_labelTextA;
        m_labelTextB = read.m_labelTextB;
        m_labelNumbers = read.m_labelNumbers;
        m_labelFlag = read.m_labelFlag;
        m_labelSlots = read.m_labelSlots;
        // Other slots may hold other children now.
        m_childCache.InvalidateAll();
        return true;
    } catch (...) {
        return false;
    }
}

// Searches every kind of central module in the catalogue, raising the position from 0 until the
// lookup returns false, which ends that kind. Language 1 applies when GetLanguage sets no other.
bool CKPXParameter::IsCentralModule(LONG moduleId)
{
    LONG language = 1;
    GetLanguage(&language);
    for (std::size_t kind = 0; kind < CKPXInformation::CentralModuleKindCount; ++kind) {
        T_ZV7_MODULINFO module;
        for (ULONG position = 0;
             CKPXInformation::GetCentralModule(m_database.get(), language, kind, &position, &module); ++position)
            if (static_cast<LONG>(module.uModulID) == moduleId)
                return true;
    }
    return false;
}

// Accepts only ids that the catalogue lists as central modules; any other id is refused before
// something changes. The base class is told of the device type only once the module's descriptions
// and channels are in place.
bool CKPXParameter::SetDeviceType(DTMDeviceTypeElement deviceType)
{
    try {
        // The module id is taken from the element's first attribute, so the element must carry
        // one.
        const LONG moduleId = XmlLongValue(deviceType.attributes[0]);
        if (!IsCentralModule(moduleId))
            return false;
        const LONG previous = m_moduleId;
        m_moduleId = moduleId;
        if (!EnsureModuleCollections()) {
            m_moduleId = previous;
            return false;
        }
        return CDtmParameter::SetDeviceType(deviceType);
    } catch (...) {
        return false;
    }
}

void CKPXParameter::SetPrivateDialogEnabled(BYTE enabled)
{
    m_privateDialogEnabled = enabled;
}

// Writes *changeId only when the result is exactly S_OK; with any other result the caller's value
// stays as it was.
HRESULT CKPXParameter::GetNewChangeID(USHORT value, LONG* changeId)
{
    if (!changeId)
        return E_POINTER;
    try {
        USHORT id = 0;
        const HRESULT hr = m_changeId->GetNewChangeId(static_cast<SHORT>(value), &id);
        if (hr == S_OK)
            *changeId = id;
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

// Both arguments are input and output. They pass through SHORT, so 65535 goes in as -1 and a -1
// comes back as 65535. They are written back whatever the result code is, but not after an
// exception.
HRESULT CKPXParameter::IsChangeIDChanged(USHORT* changed, USHORT* changeId)
{
    if (!changed || !changeId)
        return E_POINTER;
    try {
        SHORT consistent = static_cast<SHORT>(*changed);
        SHORT reading = static_cast<SHORT>(*changeId);
        const HRESULT hr = m_changeId->IsChanged(&consistent, &reading);
        *changed = static_cast<USHORT>(consistent);
        *changeId = static_cast<USHORT>(reading);
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXParameter::CommitChangeID(USHORT keep)
{
    try {
        // 65535 becomes -1 here, the one value that requests a save; 0 or 1 only reaches Commit.
        const auto accept = static_cast<SHORT>(keep);
        // A confirmed id is saved with the project at once, so that project
        // and station agree even when the frame ends before the next save.
        if (accept == -1)
            NotifyParameterChanged();
        return m_changeId->Commit(accept);
    } catch (...) {
        return E_FAIL;
    }
}

// The return value tells whether the question could be answered, and *profibus holds the answer.
// Callers must test both, since false does not mean an Ethernet station.
bool CKPXParameter::IsProfibusModule(bool* profibus)
{
    try {
        return profibus && m_database && m_database->isProfibusKPX(m_moduleId, profibus);
    } catch (...) {
        return false;
    }
}

// Null switches back to the data set's own implementation, so m_children never becomes null here.
// A replacement is not owned and must stay alive until it is replaced in turn.
void CKPXParameter::SetSlotChildren(IKPXSlotChildren* children)
{
    m_children = children ? children : m_slotChildren.get();
}

// Takes the slot counted from 0, whereas slot numbers elsewhere in this class count from 1.
void CKPXParameter::ResetSlotCache(ULONG slotIndex)
{
    m_childCache.Invalidate(slotIndex);
}

void CKPXParameter::OnChildRemoved(ULONG slot)
{
    // Slot 1 clears cache entry 0. The lower bound also keeps slot 0 from wrapping to a huge
    // unsigned index.
    if (slot >= 1 && slot <= CMarshalledChannel::Slots)
        ResetSlotCache(slot - 1);
}

// Clears as little of the child cache as possible: one entry if the tag belongs to a known slot,
// everything otherwise. Exceptions end here because the caller gets no result to look at.
void CKPXParameter::OnChildParameterChanged(CComBSTR systemTag)
{
    try {
        ULONG slot = 0;
        if (m_marshalled->FindSlot(systemTag, &slot))
            ResetSlotCache(slot - 1);
        else
            // A child whose slot is not kept yet may still have answered
            // the child handler (the frame is not asked here: it is inside
            // its own call to this DTM).
            m_childCache.InvalidateAll();
    } catch (...) {
    }
}

// Looks up the central module's own input, output and alarm lengths and passes them along with the
// update of all slots. Without a database or a catalogue entry no slot is updated and the result
// is false.
bool CKPXParameter::UpdateSlotDataLengths()
{
    PQ_IF_ZV7ConfigInfo central{};
    return m_database && m_database->getModulConfigInformation(m_moduleId, &central) &&
           m_marshalled->UpdateAllSlots(static_cast<LONG>(central.lenByteInDP), static_cast<LONG>(central.lenByteOutDP),
                                        static_cast<LONG>(central.lenByteAlarm));
}

// Collects the channel names of all slots and makes a parameter object for each name not seen
// before. Names are appended to the caller's list, which is not cleared first. Slots that give no
// channel list are passed over.
bool CKPXParameter::BuildMarshalledChannels(std::vector<CComBSTR>* names)
{
    if (!names)
        return false;
    try {
        for (ULONG slot = 1; slot <= CMarshalledChannel::Slots; ++slot) {
            std::vector<CComBSTR> channels;
            if (!m_marshalled->GetChannelNames(slot, &channels))
                continue;
            // Taken after the child has answered, so the pool is not blocked during that call. It
            // covers both the name test and the insertion; otherwise two threads could add the
            // same name twice.
            std::lock_guard<std::mutex> lock(m_marshalledPoolLock);
            for (std::size_t place = 0; place < channels.size(); ++place) {
                const std::wstring name(channels[place].m_str ? channels[place].m_str : L"");
                // A known name keeps its existing object, so pointers handed out by
                // GetMarshalledChannelParameter remain valid when the channels are built again.
                if (m_marshalledNames.count(name))
                    continue;
                // The child is asked for the channel by its place in the
                // slot's list, not by its place among all slots' channels.
                auto channel = std::make_unique<CKPXMarshalledChannelParameter>(
                    static_cast<LONG>(place), GetDataSetFunctions(), this, static_cast<BYTE>(slot), m_marshalled.get());
                channel->SetName(channels[place]);
                m_marshalledPool.push_back(std::move(channel));
                // Records the index in the pool, which differs from the place in the slot. If slot
                // 1 gives A and B and slot 2 gives C, then C has place 0 but pool index 2.
                m_marshalledNames.emplace(name, static_cast<ULONG>(m_marshalledPool.size() - 1));
            }
            // Takes the names already in the pool as well, so the list shows what the children
            // report now.
            names->insert(names->end(), channels.begin(), channels.end());
        }
        // Can return false although the names are complete; GetParameters relies on this and uses
        // the list regardless.
        return UpdateSlotDataLengths();
    } catch (...) {
        return false;
    }
}

ULONG CKPXParameter::GetMarshalledChannelCount()
{
    std::lock_guard<std::mutex> lock(m_marshalledPoolLock);
    return static_cast<ULONG>(m_marshalledPool.size());
}

// Lends the object out: the pool keeps ownership, and the caller must not delete it. An index
// beyond the pool leaves *parameter unchanged.
bool CKPXParameter::GetMarshalledChannelParameter(ULONG index, CFDTMarshalledChannelParameter** parameter)
{
    if (!parameter)
        return false;
    std::lock_guard<std::mutex> lock(m_marshalledPoolLock);
    if (index >= m_marshalledPool.size())
        return false;
    *parameter = m_marshalledPool[index].get();
    return true;
}

// Keys are slot numbers from 1. A slot without a child tag gets no entry, so a missing key means
// an empty slot or one whose tag could not be read.
bool CKPXParameter::GetChildSlotMap(std::map<ULONG, CComBSTR>* children)
{
    if (!children)
        return false;
    try {
        children->clear();
        for (ULONG slot = 1; slot <= CMarshalledChannel::Slots; ++slot) {
            CComBSTR tag;
            if (m_marshalled->GetChildSystemTag(slot, std::addressof(tag)) && tag.Length() > 0)
                (*children)[slot] = tag;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Hands each slot the running totals and then adds that slot's own needs. Children needing 4, 0
// and 2 registers in slots 1 to 3 start at 0, 4 and 4. The first failure stops the walk, and slots
// before it keep the starts they were given.
bool CKPXParameter::AssignRegisterCoilStarts()
{
    try {
        // Each child's registers and coils follow those of the slots before it.
        LONG registers = 0;
        LONG coils = 0;
        for (BYTE slot = 1; slot <= CMarshalledChannel::Slots; ++slot) {
            T_REGISTER_COIL_PAIR ranges;
            if (!m_childHandler->GetChildRegisterCoilRanges(slot, &ranges) ||
                !m_childHandler->SetChildRegisterCoilStart(slot, registers, coils))
                return false;
            // The input half of the pair counts registers and the output half counts coils.
            registers += ranges.input;
            coils += ranges.output;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXParameter::GetDatabaseVersion(T_ID_TEXT* release)
{
    return m_database && m_database->GetDatabaseRelease(release);
}

bool CKPXParameter::GetConnectionPicture(CComBSTR* path)
{
    if (!path)
        return false;
    try {
        const LONG moduleId = m_moduleId;
        // The connection gets the address of the local copy of the module id, which lives as long
        // as the connection itself.
        CZV7ModulConnection connection(m_database.get(), &moduleId, GetLanguageResources());
        return connection.GetConnectionPicturePath(path);
    } catch (...) {
        return false;
    }
}

// Pair a successful call with ReleaseFrameLock, as SetParameters does. ApplyNameAndBusAddress
// compares the id of this lock with the frame's owner before it changes anything.
bool CKPXParameter::AcquireFrameLock(LONG level)
{
    return m_frameLock.Acquire(GetDataSetFunctions(), level);
}

bool CKPXParameter::ReleaseFrameLock()
{
    return m_frameLock.Release(GetDataSetFunctions());
}

bool CKPXParameter::IsDataSetLocked() const
{
    return m_frameLock.IsHeld();
}

// A missing folder or text is not an error: the path is then empty and the result still true.
// GetDeviceIconPath differs, returning false in that case.
bool CKPXParameter::GetHelpFilePath(CComBSTR* path)
{
    if (!path)
        return false;
    try {
        CComBSTR folder;
        CComBSTR file;
        CLanguageResources* language = GetLanguageResources();
        if (GetModuleDirectory(std::addressof(folder)) && language &&
            language->LoadText(KPX_TEXT_HELP_FILE, std::addressof(file))) {
            folder += file;
            *path = folder;
        } else {
            *path = L"";
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXParameter::OpenSlotFunction(LONG slot)
{
    // Checked before the cast to BYTE, which would otherwise turn 257 into slot 1.
    if (slot < 1 || slot > static_cast<LONG>(CMarshalledChannel::Slots))
        return false;
    try {
        return m_childHandler->OpenChildFunction(static_cast<BYTE>(slot));
    } catch (...) {
        return false;
    }
}

// Only asks the frame to save; nothing is written here. Without data set functions the call does
// nothing.
void CKPXParameter::NotifyParameterChanged()
{
    if (CDataSetFunctions* functions = GetDataSetFunctions())
        functions->SaveRequest();
}

// Brings descriptions and process channels in line with m_moduleId, and costs nothing when they
// already are. Whoever changes the module id has to call this before using the collections.
bool CKPXParameter::EnsureModuleCollections()
{
    if (m_moduleId == m_loadedModuleId)
        return true;
    try {
        if (!m_parameters->LoadDescriptions(m_moduleId) || !m_signals->LoadDescriptions(m_moduleId) ||
            !m_diagnoses->LoadDescriptions(m_moduleId))
            return false;
        // Comes after the signals have been loaded, since the process channels are made from that
        // collection.
        if (!CreateProcessChannels())
            return false;
        // Set only after everything has succeeded, so a failed attempt is repeated by the next
        // call instead of being taken for done.
        m_loadedModuleId = m_moduleId;
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXParameter::CreateProcessChannels()
{
    // No module (a new data set, or one put back as it was before a load):
    // no device type and no process channels.
    T_DEVICE_TYPE_INFO deviceType;
    // Old channels are removed first, so repeated calls do not pile up duplicates. Module id 0
    // stops after the removal and counts as success.
    return m_processChannels->RemoveAllChannels() &&
           (m_moduleId == 0 || (GetDeviceTypeInfo(&deviceType) && m_processChannels->CreateChannels(deviceType)));
}

// Combines the catalogue entry of the current module with the version and date of this binary.
// Fails if the database does not know the module id.
bool CKPXParameter::GetDeviceTypeInfo(T_DEVICE_TYPE_INFO* info)
{
    if (!info || !m_database)
        return false;
    try {
        LONG language = 1;
        GetLanguage(&language);
        T_ZV7_MODULINFO module;
        if (!m_database->getModulInformationByModulID(m_moduleId, static_cast<E_IF_BRENK_LANGUAGE_INDEX>(language),
                                                      &module))
            return false;
        CComBSTR version;
        CComBSTR date;
        // Both strings are still empty, so writing straight into their raw pointers loses nothing,
        // and their destructors free the results.
        GetModuleVersionAndDate(&version.m_str, &date.m_str);
        // The caller's protocol is carried across Describe and stays in place if the bus type
        // cannot be read. Otherwise it becomes the DPV1 protocol for a Profibus station and 0 for
        // any other.
        const LONG required = info->requiredProtocol;
        CKPXInformation::Describe(module, GetLanguageResources(), version, date, info);
        info->requiredProtocol = required;
        bool profibus = false;
        if (!m_database->isProfibusKPX(m_moduleId, &profibus))
            return false;
        info->requiredProtocol = profibus ? CKPXInformation::ProtocolProfibusDPV1 : 0;
        return true;
    } catch (...) {
        return false;
    }
}

ULONG CKPXParameter::GetProcessChannelCount()
{
    return m_processChannels ? m_processChannels->GetChannelCount() : 0;
}

bool CKPXParameter::GetProcessChannelParameter(ULONG index, CFDTProcessChannelParameter** parameter)
{
    return m_processChannels && m_processChannels->GetChannelParameter(index, parameter);
}

bool CKPXParameter::GetDeviceIconPath(CComBSTR* path)
{
    if (!path)
        return false;
    try {
        CComBSTR icon;
        CComBSTR iconName;
        CLanguageResources* language = GetLanguageResources();
        if (!GetModuleDirectory(std::addressof(icon)) || !language ||
            !language->LoadText(KPX_TEXT_DEVICE_ICON, std::addressof(iconName)))
            return false;
        icon += L"\\";
        icon += iconName;
        *path = icon;
        return true;
    } catch (...) {
        return false;
    }
}

// Extends the document step by step: icon, slot channels, process channels, the children's
// channels, the bus entry and the exported variables. A failure leaves a partly built document, so
// its content counts only when the result is true.
bool CKPXParameter::GetParameters(CComBSTR* document)
{
    FDTXMLMsg* xml = GetXmlMsg();
    if (!document || !xml || !m_database)
        return false;
    try {
        CComBSTR icon;
        if (!GetDeviceIconPath(std::addressof(icon)) || !xml->AddParameterDeviceIcon(icon, *document))
            return false;
        for (ULONG slot = 1; slot <= CKPXOnlineParameter::SlotCount; ++slot) {
            CComBSTR id;
            CFDTChannelParameter* channel = nullptr;
            // Channel keys start at 0 while slots start at 1. If a channel is not available, a
            // name is made up from the slot number, for example "Slot 03", so every slot still
            // gets a reference.
            if (GetChannelParameter(slot - 1, &channel) && channel) {
                channel->GetChannelName(std::addressof(id));
            } else {
                wchar_t text[16];
                std::swprintf(text, 16, L"Slot %02u", static_cast<unsigned>(slot));
                id = text;
            }
            if (!xml->AddChannelReference(id, *document))
                return false;
        }
        if (!m_processChannels->AddChannelReferences(document))
            return false;
        // The children's channels are referenced even when one of them
        // cannot take its place in the cyclic data.
        std::vector<CComBSTR> names;
        BuildMarshalledChannels(&names);
        for (const CComBSTR& name : names)
            if (!xml->AddChannelReference(name, *document))
                return false;
        bool profibus = false;
        if (!m_database->isProfibusKPX(m_moduleId, &profibus))
            return false;
        // Only a Profibus station gets a bus entry. On Ethernet m_busAddress holds an IPv4
        // address, which the cast to one byte below would cut down.
        if (profibus) {
            CComBSTR record;
            // Must precede Build, because m_bmcp reaches this object through the holder it was
            // given in the constructor.
            m_onlineParameter->SetOwner(this);
            if (!m_bmcp->Build(std::addressof(record)) ||
                !xml->AddMasterSlaveBus(static_cast<BYTE>(m_busAddress), record, *document))
                return false;
        }
        return AddExportedParameters(document);
    } catch (...) {
        return false;
    }
}

// Exports the name first and then one variable for each visible numeric parameter. The catalogue
// supplies the handles by position until it has no more, and m_parameters supplies the value for
// each. A handle missing there fails the whole export, while hidden values are just left out.
bool CKPXParameter::AddExportedParameters(CComBSTR* document)
{
    XmlNameValueList variables;
    T_TEXT_PAIR name;
    name.first = NameVariable;
    GetName(std::addressof(name.second));
    variables.Append(name);
    LONG language = 1;
    GetLanguage(&language);
    T_ZV7_VALUE described;
    for (ULONG position = 0; m_database->getParameterInformation(
             m_moduleId, static_cast<E_IF_BRENK_LANGUAGE_INDEX>(language), position, &described);
         ++position) {
        T_ZV7_VALUE value;
        if (!m_parameters->GetValue(described.handle, &value))
            return false;
        if (value.visible != 1)
            continue;
        float number = 0;
        const VARIANT& v = value.value.vValue;
        switch (v.vt) {
        case VT_I2: number = v.iVal; break;
        case VT_I4: number = static_cast<float>(v.lVal); break;
        case VT_UI1: number = v.bVal; break;
        case VT_R4: number = v.fltVal; break;
        // A true VARIANT_BOOL is stored as -1, so it is mapped to 1 explicitly and appears as
        // 1.000000.
        case VT_BOOL: number = v.boolVal ? 1.0F : 0.0F; break;
        default:
            GetModuleLogger().LogFormatA("parameter document: parameter %ls has no number form and is left out",
                                         std::to_wstring(described.handle).c_str());
            continue;
        }
        char text[64];
        // Gives a fixed form with a point in any locale: 1.5 becomes "1.500000". The largest float
        // needs fewer than 50 characters, so 64 suffice. No terminator is written, which is why
        // the length is taken from written.ptr.
        const auto written = std::to_chars(text, text + sizeof(text), number, std::chars_format::fixed, 6);
        T_TEXT_PAIR variable;
        // A name that is not a string is exported as empty text.
        variable.first = value.name.vValue.vt == VT_BSTR ? value.name.vValue.bstrVal : L"";
        variable.second =
            zv7::win::AnsiToWide(std::string_view(text, static_cast<std::size_t>(written.ptr - text))).c_str();
        variables.Append(variable);
    }
    return GetXmlMsg()->AddExportedVariables(CComBSTR(VariablesGroup), variables, *document);
}

// Requires that the caller already holds the frame lock and that the user has planning engineer
// rights. Both are checked before the first change, so a refusal alters nothing; the save request
// comes last and covers both values.
bool CKPXParameter::ApplyNameAndBusAddress(const std::wstring& name, DWORD busAddress)
{
    CDataSetFunctions* functions = GetDataSetFunctions();
    if (!functions || !functions->IsLockOwner(m_frameLock.LockId()) || !functions->HasUserLevel(PlanningEngineer))
        return false;
    SetModified();
    m_busAddress = busAddress;
    SetName(CComBSTR(name.c_str()));
    functions->SaveRequest();
    return true;
}

// Takes only bus address and tag from the document. ParametersRefused means nothing was accepted,
// ParametersTaken that the values were applied, and ParametersUnlockFailed that the lock could not
// be given back.
LONG CKPXParameter::SetParameters(CComBSTR document)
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
        if (!AcquireFrameLock(PlanningEngineer))
            return ParametersRefused;
        LONG result = ParametersRefused;
        CComBSTR current;
        // Current name and address are the starting values, so whatever the document lacks, such
        // as an empty tag, stays as it is.
        GetName(std::addressof(current));
        std::wstring name(current.m_str ? current.m_str : L"");
        DWORD busAddress = m_busAddress;
        bool acceptable = true;
        // On Ethernet the data set's address field holds the station's IPv4
        // address, which a one-byte document address must not overwrite.
        bool profibus = false;
        if (found && IsProfibusModule(&profibus) && profibus) {
            // An address above the limit refuses the whole document, including a valid tag. The
            // code goes on so that the lock is still released.
            acceptable = address <= MaxProfibusAddress;
            busAddress = address;
        }
        if (tag.m_str && tag.Length() > 0)
            name = tag.m_str;
        if (acceptable && ApplyNameAndBusAddress(name, busAddress))
            result = ParametersTaken;
        // Overrides the earlier result, so this code can also be returned after the new values
        // have been applied.
        if (!ReleaseFrameLock())
            result = ParametersUnlockFailed;
        return result;
    } catch (...) {
        return ParametersRefused;
    }
}
