// What the central module's pages and its I/O-module DTMs ask of the data
// set through the DTM's private interfaces: online values and diagnosis,
// catalogue lists, the station's state, the data set's lock, HART live
// list and I&M data, and the small records of name, comment and labels.
#include "kpxdtm/CKPXParameter.h"

#include "common/helperclass/CAccessRights.h"
#include "common/helperclass/CAuditTrail.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CLanguageResources.h"
#include "kpxdtm/CChangeID.h"
#include "kpxdtm/CKPXCommunication.h"
#include "kpxdtm/CKPXOnlineParameter.h"
#include "kpxdtm/IKPXChildRecords.h"
#include "kpxdtm/KPXStringTable.h"
#include "servicebus/CZV7ServiceBusDiagnose.h"
#include "servicebus/CZV7ServiceBusHLL.h"
#include "servicebus/CZV7ServiceBusIM.h"
#include "servicebus/CZV7ServiceBusOnlineCompare.h"
#include "servicebus/CZV7ValueCollection.h"

namespace {

// Status of the read methods when ChangeIdConsistent() says no. OnlineReadAllowed stores it before
// the collection is asked, so the caller's value stays unread.
constexpr LONG StatusChangeIdDiffers = 0;
// Write kinds of the central-module test: every job, the signals.
constexpr SHORT KindAny = -1;
constexpr SHORT KindSignals = 0;
// Function ids of the central module's online functions.
bool IsOnlineFunction(LONG id)
{
    // The ids 1006 to 1008 and 1000 are left out, so 1005 and 1009 count as online and 1006 does
    // not. GetStatus uses this to fill functionState once the station is ready.
    return (id >= 1001 && id <= 1005) || id == 1009;
}
// getStatus: link and station states.
constexpr LONG LinkGood = 0;
constexpr LONG LinkNotSet = 1;
constexpr LONG LinkBad = 2;
// The station states share numbers with the link states: while the station is not ready, GetStatus
// stores one link value in both fields. LinkGood (0) then reads as StationUnknown and LinkBad (2)
// as StationFault, so renumbering one group changes the other.
constexpr LONG StationUnknown = 0;
constexpr LONG StationInOrder = 1;
constexpr LONG StationFault = 2;
constexpr LONG StationAttention = 3;
constexpr LONG StationChangeIdDiffers = 4;
constexpr LONG FunctionOnline = 2;
constexpr LONG HighestSlot = 16;
// I&M data is accepted for slots 0 to 17, one more than the module records, which end at
// HighestSlot.
constexpr LONG HighestIMSlot = 17;
// Limits count wide characters without the closing null.
constexpr ULONG CommentLimit = 499;
constexpr ULONG TextLimit = 259;

// A caller that does not want the status may pass null, so the methods here store through this
// helper instead of writing to the pointer.
void Set(LONG* status, LONG value)
{
    if (status)
        *status = value;
}

// A null BSTR comes back as an empty, allocated string. SetLabelSettings depends on that, because
// it assigns the result's m_str straight to its text members. Longer text is shortened without
// telling the caller.
CComBSTR Cut(const CComBSTR& text, ULONG limit)
{
    std::wstring value(text.m_str ? text.m_str : L"");
    if (value.size() > limit)
        value.resize(limit);
    return CComBSTR(value.c_str());
}

}  // namespace

// --- online values ---------------------------------------------------------------------

CKPXCommunication* CKPXParameter::OnlineReadLink(CZV7ValueCollection& values)
{
    // Prepares a collection for one read: it is given the adapter of the present communication
    // object on every call, then the module collections must be there. Null means that one of
    // these steps failed, not that the station is offline; offline is told by IsCommunicationSet()
    // on the returned object.
    CKPXCommunication* communication = GetCommunication();
    if (!communication)
        return nullptr;
    values.SetAdapter(&communication->GetServicebusAdapter(), 0);
    return EnsureModuleCollections() ? communication : nullptr;
}

// Decides whether a read may go on, and changeIdFirst decides which reason wins when two apply.
// With an online station that is not ready and differing change ids, true gives
// StatusChangeIdDiffers and false gives NotReadyStatus(). Offline, readiness is not asked, but the
// change id still is.
bool CKPXParameter::OnlineReadAllowed(bool online, bool changeIdFirst, LONG* status)
{
    if (changeIdFirst && !ChangeIdConsistent()) {
        Set(status, StatusChangeIdDiffers);
        return false;
    }
    if (online && !m_stationReady.load()) {
        Set(status, NotReadyStatus());
        return false;
    }
    if (!changeIdFirst && !ChangeIdConsistent()) {
        Set(status, StatusChangeIdDiffers);
        return false;
    }
    return true;
}

// Shared path of the parameter and signal reads. It returns true on every path, so a caller learns
// the outcome from status alone. StatusFailed is stored first, which lets each early return report
// a failure without setting anything itself.
bool CKPXParameter::ReadWritableValue(CZV7ValueCollection& values, SHORT kind, LONG right, bool changeIdFirst,
                                      BYTE first, BYTE mode, T_ZV7_VALUE* value, LONG* status)
{
    Set(status, StatusFailed);
    try {
        CKPXCommunication* communication = value ? OnlineReadLink(values) : nullptr;
        if (!communication)
            return true;
        const bool online = communication->IsCommunicationSet();
        if (!OnlineReadAllowed(online, changeIdFirst, status))
            return true;
        VARIANT_BOOL allowed = VARIANT_FALSE;
        // Only a test that cannot be carried out ends the read. An answer of "not allowed" lets
        // the value be read and merely marks it read-only below.
        if (m_diagnosis->TestCentralModuleState(kind, &allowed) != S_OK)
            return true;
        const bool writable = allowed == VARIANT_TRUE && HasAccess(right);
        int read = StatusFailed;
        if (!values.ReadValues(online, first != 0, mode != 0, value, &read))
            return true;
        Set(status, read);
        // GetStatus collects this flag and reports it as changed. It is set for any answer of the
        // collection, whatever status came with it.
        m_newData.store(true);
        // Set after ReadValues, which is handed the same structure. The value is writable only if
        // the station's state allows it, the user has the right and the data set is locked; with
        // the first two given but no lock, bReadOnly is 1.
        value->bReadOnly = (!writable || !IsDataSetLocked()) ? 1 : 0;
        return true;
    } catch (...) {
        Set(status, StatusFailed);
        return true;
    }
}

bool CKPXParameter::ReadParameterValue(BYTE first, BYTE mode, T_ZV7_VALUE* value, LONG* status)
{
    // Parameters need right 2 and ask for the station's readiness before the change id, the
    // reverse of the signals.
    return ReadWritableValue(*m_parameters, KindAny, 2, false, first, mode, value, status);
}

bool CKPXParameter::ReadSignalValue(BYTE first, BYTE mode, T_ZV7_VALUE* value, LONG* status)
{
    // The signals ask for the change id before the station's readiness.
    return ReadWritableValue(*m_signals, KindSignals, 0, true, first, mode, value, status);
}

// Differs from the two reads above in its return value: it passes on the answer of ReadValues and
// returns false after an exception. No right, lock or write state is asked, since nothing is
// marked read-only here.
bool CKPXParameter::ReadDiagnosisValue(BYTE first, BYTE mode, T_ZV7_VALUE* value, LONG* status)
{
    Set(status, StatusFailed);
    try {
        CKPXCommunication* communication = value ? OnlineReadLink(*m_diagnoses) : nullptr;
        if (!communication)
            return true;
        const bool online = communication->IsCommunicationSet();
        if (!OnlineReadAllowed(online, true, status))
            return true;
        int read = StatusFailed;
        const bool answer = m_diagnoses->ReadValues(online, first != 0, mode != 0, value, &read);
        Set(status, read);
        m_newData.store(true);
        return answer;
    } catch (...) {
        Set(status, StatusFailed);
        return false;
    }
}

// A differing change id does not stop this read, unlike the value reads; it only sets the
// attention mark in a valid record. Offline the diagnosis is still asked for, because readiness
// matters only while communication is set.
bool CKPXParameter::ReadKpxDiagnosis(T_KPX_DIAGNOSIS* diagnosis, LONG* status)
{
    Set(status, StatusFailed);
    try {
        CKPXCommunication* communication = GetCommunication();
        if (!communication || !diagnosis)
            return true;
        if (communication->IsCommunicationSet() && !m_stationReady.load()) {
            Set(status, NotReadyStatus());
            return true;
        }
        LONG read = StatusFailed;
        if (!m_diagnosis->GetDiagnosis(diagnosis, &read))
            return true;
        Set(status, read);
        m_newData.store(true);
        // The mark and the texts are added only to a delivered and valid record. Otherwise the
        // state numbers carry no meaning that could be looked up.
        if (read == StatusDelivered && diagnosis->valid == 1) {
            if (!ChangeIdConsistent())
                diagnosis->attention = 1;
            const E_IF_BRENK_LANGUAGE_INDEX language = CatalogueLanguage();
            if (m_database) {
                // The catalogue is asked with one byte, so only the low eight bits of a state
                // choose its text.
                m_database->getKPXStateByValue(static_cast<BYTE>(diagnosis->primaryState), language,
                                               diagnosis->primaryStateText);
                m_database->getKPXStateByValue(static_cast<BYTE>(diagnosis->secondaryState), language,
                                               diagnosis->secondaryStateText);
            }
        }
        return true;
    } catch (...) {
        Set(status, StatusFailed);
        return true;
    }
}

// Writes one parameter in a fixed order: state test, new change id, access right, audit trail,
// write, commit. Mode 1 is the set that ends with a commit; other modes write without one. The
// method returns true on every path, so the outcome must be read from status.
bool CKPXParameter::WriteParameterValue(BYTE mode, const T_ZV7_VALUE& value, LONG* status)
{
    Set(status, StatusFailed);
    try {
        CKPXCommunication* communication = GetCommunication();
        if (!communication)
            return true;
        m_parameters->SetAdapter(&communication->GetServicebusAdapter(), 0);
        const bool online = communication->IsCommunicationSet();
        // A station that is not ready leaves StatusFailed here, while the reads report
        // NotReadyStatus().
        if (online && !m_stationReady.load())
            return true;
        VARIANT_BOOL allowed = VARIANT_FALSE;
        if (m_diagnosis->TestCentralModuleState(KindAny, &allowed) != S_OK || allowed != VARIANT_TRUE)
            return true;
        // An offline set ends with a new change id, prepared here; a set
        // refused from here on keeps the id it had.
        USHORT id = 0;
        const bool prepared = mode == 1 && !online && m_changeId->GetNewChangeId(0, &id) == S_OK;
        // Asked after the id was prepared, so a refusal has to drop that id again with
        // CommitChangeID(0) before leaving.
        if (!CheckAccess(2, true)) {
            if (prepared)
                CommitChangeID(0);
            return true;
        }
        // The value before the first write of a set is what the audit
        // trail reports as the old one.
        CAuditTrail* audit = GetAuditTrail();
        T_ZV7_VALUE before;
        // Must run before WriteValue, since afterwards the collection may hold the new value. A
        // handle without a value gives the audit trail no old value.
        if (m_parameters->GetValue(value.handle, &before))
            audit->SetInitialValue(before);
        int written = StatusFailed;
        // False means that the write gave no usable status. The audit trail's entry and a prepared
        // change id are taken back, and status keeps the StatusFailed from the start.
        if (!m_parameters->WriteValue(online, mode == 1, value, &written)) {
            audit->ResetOnce();
            if (prepared)
                CommitChangeID(0);
            return true;
        }
        Set(status, written);
        m_newData.store(true);
        // The value is fetched again by its handle, so the audit trail gets what the collection
        // holds after the write rather than what was asked for.
        if (written == StatusDelivered) {
            T_ZV7_VALUE after;
            if (m_parameters->GetValue(value.handle, &after))
                audit->ValueChanged(after);
        }
        if (mode == 1 && written == StatusDelivered) {
            audit->ValueChanged(value);
            // The commit is part of the set: if it fails, the caller is told StatusFailed although
            // the value itself was delivered.
            if (CommitChangeID(0xFFFF) != S_OK)
                Set(status, StatusFailed);
        } else if (written == StatusFailed) {
            audit->ResetOnce();
            CommitChangeID(0);
        }
        return true;
    } catch (...) {
        // The exception may have come before the audit trail was fetched, so the member is tested
        // instead of being assumed.
        if (m_audit)
            m_audit->ResetOnce();
        Set(status, StatusFailed);
        return true;
    }
}

// The signals take a shorter path than the parameters: no change id is prepared and no audit trail
// is kept. A delivered set (mode 1) only announces the changed data through
// NotifyParameterChanged().
bool CKPXParameter::WriteSignalValue(BYTE mode, const T_ZV7_VALUE& value, LONG* status)
{
    Set(status, StatusFailed);
    try {
        CKPXCommunication* communication = GetCommunication();
        if (!communication)
            return true;
        m_signals->SetAdapter(&communication->GetServicebusAdapter(), 0);
        const bool online = communication->IsCommunicationSet();
        VARIANT_BOOL allowed = VARIANT_FALSE;
        // Evaluated from left to right, stopping at the first refusal. The access right comes last
        // and is therefore asked only when the station's state already permits the write.
        if ((online && !m_stationReady.load()) || m_diagnosis->TestCentralModuleState(KindSignals, &allowed) != S_OK ||
            allowed != VARIANT_TRUE || !CheckAccess(0, true))
            return true;
        int written = StatusFailed;
        if (!m_signals->WriteValue(online, mode == 1, value, &written))
            return true;
        Set(status, written);
        m_newData.store(true);
        if (mode == 1 && written == StatusDelivered)
            NotifyParameterChanged();
        return true;
    } catch (...) {
        Set(status, StatusFailed);
        return true;
    }
}

// --- catalogue lists ---------------------------------------------------------------------

bool CKPXParameter::GetChoiceInformation(ULONG position, LONG choiceList, T_CHOICE_ENTRY* choice, LONG* status)
{
    try {
        if (choice && m_database &&
            m_database->getChoiceInformation(choiceList, CatalogueLanguage(), position, choice)) {
            Set(status, StatusDelivered);
            return true;
        }
        // The caller walks the list by raising position until no entry comes. A miss after the
        // first position is the normal end, while a miss at 0 means there is no list to show. With
        // three entries, positions 0 to 2 are delivered, 3 gives StatusEnd, and an empty list
        // gives StatusFailed at once.
        Set(status, position > 0 ? StatusEnd : StatusFailed);
    } catch (...) {
        Set(status, StatusFailed);
    }
    return true;
}

// Walked like the choice list, with the same end and failure rule, but the entries are picked by
// this module's m_moduleId.
bool CKPXParameter::GetOperationMode(ULONG position, T_OPERATION_MODE_ENTRY* mode, LONG* status)
{
    try {
        if (mode && m_database && m_database->getOperationMode(m_moduleId, CatalogueLanguage(), position, mode)) {
            Set(status, StatusDelivered);
            return true;
        }
        Set(status, position > 0 ? StatusEnd : StatusFailed);
    } catch (...) {
        Set(status, StatusFailed);
    }
    return true;
}

// False covers a null target, a missing catalogue, an unknown module id and an exception alike.
// The text language is that of CatalogueLanguage().
bool CKPXParameter::GetModuleInformation(T_ZV7_MODULINFO* module)
{
    try {
        return module && m_database &&
               m_database->getModulInformationByModulID(m_moduleId, CatalogueLanguage(), module);
    } catch (...) {
        return false;
    }
}

// Slot 0 is the central module, answered from the catalogue; slots 1 to 16 are answered by their
// I/O modules. Status starts as delivered, so a central module unknown to the catalogue still
// reports success. A silent slot returns true with StatusFailed, so callers must look at status
// too.
bool CKPXParameter::GetModuleInfo(LONG slot, T_MODUL_RECORD* module, LONG* status)
{
    Set(status, StatusDelivered);
    if (!module || slot < 0 || slot > HighestSlot) {
        Set(status, StatusFailed);
        return false;
    }
    try {
        if (slot > 0) {
            // The slot's I/O module tells its own record and status.
            if (!ChildRecords()->GetChildModuleInfo(static_cast<BYTE>(slot), module, status))
                Set(status, StatusFailed);
            return true;
        }
        // A central module the catalogue does not know leaves the record empty.
        T_ZV7_MODULINFO info;
        if (m_database && m_database->getModulInformationByModulID(m_moduleId, CatalogueLanguage(), &info)) {
            module->value1 = 1;
            module->moduleId = 0;
            module->typeNumber = info.sTypNumber;
        }
        return true;
    } catch (...) {
        Set(status, StatusFailed);
        return false;
    }
}

bool CKPXParameter::GetModulInfo(LONG slot, T_MODUL_RECORD* module, LONG* status)
{
    return GetModuleInfo(slot, module, status);
}

// The return value says only that text was given; whether a text exists is told by text->found.
// GetDocumentation relies on this to turn to its converter for headings the catalogue lacks.
bool CKPXParameter::GetHwdbText(LONG textId, T_HWDB_TEXT* text)
{
    if (!text)
        return false;
    text->found = 0;
    text->text.Empty();
    try {
        CComBSTR found;
        if (m_database && m_database->getText(textId, CatalogueLanguage(), found)) {
            text->found = 1;
            text->text = found;
        }
    } catch (...) {
    }
    return true;
}

// Every module that is not PROFIBUS counts as Ethernet. If the bus kind cannot be told, the result
// is false and the target stays untouched.
bool CKPXParameter::IsEthernetModule(VARIANT_BOOL* ethernet)
{
    bool profibus = false;
    if (!ethernet || !IsProfibusModule(&profibus))
        return false;
    *ethernet = profibus ? VARIANT_FALSE : VARIANT_TRUE;
    return true;
}

bool CKPXParameter::GetModuleDescription(T_DEVICE_INFO* info)
{
    T_ZV7_MODULINFO module;
    if (!info || !GetModuleInformation(&module))
        return false;
    info->typeNumber = module.sTypNumber;
    bool profibus = false;
    // Three outcomes: the PROFIBUS name, the Ethernet name, or an empty text when the bus kind
    // cannot be told. The description is delivered in each case.
    info->variant = IsProfibusModule(&profibus) ? (profibus ? L"ZV7 KPX" : L"ZV7 KPX Ethernet") : L"";
    info->flag = m_privateDialogEnabled;
    // CComBSTR overloads the & operator to give a BSTR*, so std::addressof is needed to pass the
    // object itself.
    GetName(std::addressof(info->name));
    return true;
}

// --- name, address, comment, labels -------------------------------------------------------

bool CKPXParameter::GetParameterAccess(LONG* busAddress, BYTE* readOnly)
{
    if (!busAddress || !readOnly)
        return false;
    *busAddress = static_cast<LONG>(m_busAddress);
    *readOnly = (!CheckAccess(2, false) || !IsDataSetLocked()) ? 1 : 0;
    return true;
}

bool CKPXParameter::GetDeviceName(T_DEVICE_NAME* name)
{
    if (!name)
        return false;
    name->bReadOnly = (!CheckAccess(1, false) || !IsDataSetLocked()) ? 1 : 0;
    return GetName(std::addressof(name->name));
}

// Refuses without the right and then stores nothing. A name beyond NameLength is shortened and
// still counts as success.
bool CKPXParameter::SetDeviceName(CComBSTR name)
{
    if (!CheckAccess(2, true))
        return false;
    SetName(Cut(name, NameLength));
    NotifyParameterChanged();
    return true;
}

bool CKPXParameter::SetBusAddress(LONG busAddress)
{
    bool profibus = false;
    // The range 0 to MaxProfibusAddress applies to PROFIBUS modules only; for others, or when the
    // bus kind cannot be told, any number is taken. A bad address is refused before the access
    // right is asked.
    if ((IsProfibusModule(&profibus) && profibus && (busAddress < 0 || busAddress > MaxProfibusAddress)) ||
        !CheckAccess(2, true))
        return false;
    m_busAddress = static_cast<DWORD>(busAddress);
    NotifyParameterChanged();
    return true;
}

bool CKPXParameter::GetComment(T_COMMENT* comment)
{
    if (!comment)
        return false;
    comment->bReadOnly = (!CheckAccess(1, false) || !IsDataSetLocked()) ? 1 : 0;
    comment->text1 = m_comment1.c_str();
    // SetComment accepts a record only with this mark at 1, so a page that sends back the record
    // it got here passes that test.
    comment->bMoreTexts = 1;
    comment->text3 = m_comment3.c_str();
    comment->text2 = m_comment2.c_str();
    return true;
}

bool CKPXParameter::SetComment(const T_COMMENT& comment)
{
    if (comment.bMoreTexts != 1)
        return false;
    // A refused right stores nothing, and the page learns it.
    if (!CheckAccess(1, true))
        return false;
    // Null becomes an empty text, and overlong text is cut silently: of 600 characters the first
    // comment keeps 499, the other two keep 259.
    auto text = [](const CComBSTR& value, ULONG limit) {
        std::wstring out(value.m_str ? value.m_str : L"");
        return out.size() > limit ? out.substr(0, limit) : out;
    };
    m_comment1 = text(comment.text1, CommentLimit);
    m_comment2 = text(comment.text2, TextLimit);
    m_comment3 = text(comment.text3, TextLimit);
    NotifyParameterChanged();
    return true;
}

bool CKPXParameter::GetLabelSettings(T_LABEL_PRINT_SETTINGS* settings)
{
    if (!settings)
        return false;
    settings->printerName = m_labelTextA.c_str();
    settings->fontName = m_labelTextB.c_str();
    settings->number1 = m_labelNumbers[0];
    settings->number2 = m_labelNumbers[1];
    settings->number3 = m_labelNumbers[2];
    // The flag takes the first place, so the slots move up by one: m_labelSlots[0] goes to
    // rotation[1]. The array needs LabelSlotCount + 1 places, and SetLabelSettings reads it back
    // with the same shift.
    settings->rotation[0] = m_labelFlag;
    for (std::size_t slot = 0; slot < LabelSlotCount; ++slot)
        settings->rotation[slot + 1] = m_labelSlots[slot];
    settings->printingAllowed = m_privateDialogEnabled;
    settings->bReadOnly = (IsDataSetLocked() && CheckAccess(3, false)) ? 0 : 1;
    return true;
}

bool CKPXParameter::SetLabelSettings(const T_LABEL_PRINT_SETTINGS& settings)
{
    if (!IsDataSetLocked())
        return false;
    // The temporary made by Cut lives until the end of the statement, so its m_str is still valid
    // while the text is being copied.
    m_labelTextA = Cut(settings.printerName, TextLimit).m_str;
    m_labelTextB = Cut(settings.fontName, TextLimit).m_str;
    m_labelNumbers[0] = settings.number1;
    m_labelNumbers[1] = settings.number2;
    m_labelNumbers[2] = settings.number3;
    m_labelFlag = settings.rotation[0];
    for (std::size_t slot = 0; slot < LabelSlotCount; ++slot)
        m_labelSlots[slot] = settings.rotation[slot + 1];
    NotifyParameterChanged();
    return true;
}

// --- the station's state -------------------------------------------------------------------

bool CKPXParameter::GetStatus(LONG functionId, T_DTM_STATUS* status)
{
    if (!status)
        return false;
    try {
        status->changed = 0;
        status->functionState = 0;
        CKPXCommunication* communication = GetCommunication();
        if (!communication || !communication->IsCommunicationSet()) {
            // Without communication nothing about the station is known, so neither the diagnosis
            // nor the change id is asked.
            status->connectionState = LinkNotSet;
            status->diagnosisState = StationUnknown;
            return true;
        }
        if (!m_stationReady.load()) {
            const LONG state = m_communicationFault.load() ? LinkBad : LinkGood;
            status->connectionState = state;
            status->diagnosisState = state;
            return true;
        }
        status->functionState = IsOnlineFunction(functionId) ? FunctionOnline : 0;
        // The link counts as bad until a delivered and valid diagnosis below proves the opposite.
        status->connectionState = LinkBad;
        // Reads and clears the flag in one step. A read finishing on another thread is reported
        // either now or at the next call, and each new-data mark is reported once.
        status->changed = m_newData.exchange(false) ? 1 : 0;
        T_KPX_DIAGNOSIS diagnosis;
        LONG read = 0;
        if (m_diagnosis->GetDiagnosis(&diagnosis, &read) && read == StatusDelivered && diagnosis.valid == 1) {
            status->connectionState = LinkGood;
            VARIANT_BOOL slots = VARIANT_FALSE;
            VARIANT_BOOL central = VARIANT_FALSE;
            VARIANT_BOOL flag = VARIANT_FALSE;
            VARIANT_BOOL fault = VARIANT_FALSE;
            m_diagnosis->TestSlotStates(&slots);
            // This is the test that permits signal writes, here with kind 0 (KindSignals). A
            // station whose signals may be written is thus shown as StationAttention.
            m_diagnosis->TestCentralModuleState(0, &central);
            status->diagnosisState =
                (slots == VARIANT_TRUE || central == VARIANT_TRUE) ? StationAttention : StationInOrder;
            if (m_diagnosis->TestCentralModuleFlag(&flag) == S_OK && flag == VARIANT_TRUE)
                status->diagnosisState = StationAttention;
            // From here on a later finding overrides an earlier one, so the order of the tests is
            // their ranking. Slot states and a fault together end as StationFault (2); if the
            // change id differs as well, the result is StationChangeIdDiffers (4); a service bus
            // error has the last word and gives 2 with a bad link.
            if (m_diagnosis->TestCentralModuleFault(&fault) == S_OK && fault == VARIANT_TRUE)
                status->diagnosisState = StationFault;
        }
        if (!ChangeIdConsistent() || diagnosis.attention == 1)
            status->diagnosisState = StationChangeIdDiffers;
        if (communication->HasServicebusError()) {
            status->connectionState = LinkBad;
            status->diagnosisState = StationFault;
        }
        // With a bad link no new data is announced, although the flag was already taken above.
        if (status->connectionState == LinkBad)
            status->changed = 0;
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXParameter::GetSlotCompareResult(LONG slot, T_COMPARE_TEXT* compare)
{
    if (!compare)
        return false;
    try {
        // Starts with the offline text, so a missing communication gives "not equal" and this
        // message without a comparison. Online, CompareSlotParameters gets the id's address and
        // can choose the text itself.
        LONG textId = KPX_TEXT_DEVICE_OFFLINE;
        compare->bEqual = 0;
        if (IsCommunicationSet()) {
            compare->bEqual = m_onlineCompare->CompareSlotParameters(slot, &textId) ? 1 : 0;
        }
        compare->message.Empty();
        if (CLanguageResources* language = GetLanguageResources())
            language->LoadText(textId, std::addressof(compare->message));
        return true;
    } catch (...) {
        return false;
    }
}

HRESULT CKPXParameter::GetModulErrorFlag(VARIANT_BOOL* error)
{
    try {
        return m_diagnosis->TestSlotStates(error);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXParameter::GetKPXStateFlag(VARIANT_BOOL* flag)
{
    if (!flag)
        return E_POINTER;
    try {
        // Without a good link the station counts as faulty: the flag is true with S_OK, and the
        // diagnosis is not asked.
        if (!IsLinkGood()) {
            *flag = VARIANT_TRUE;
            return S_OK;
        }
        return m_diagnosis->TestCentralModuleFault(flag);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXParameter::IsOffline(VARIANT_BOOL* offline)
{
    if (!offline)
        return E_POINTER;
    // Offline is answered with S_OK and true, online with E_FAIL and an untouched target. Callers
    // must test the HRESULT, since VARIANT_FALSE is not stored here.
    if (IsLinkGood())
        return E_FAIL;
    *offline = VARIANT_TRUE;
    return S_OK;
}

// --- the data set's lock -----------------------------------------------------------------

bool CKPXParameter::LockDataSet(VARIANT_BOOL* granted)
{
    if (!granted)
        return false;
    // Testing m_pageHoldsLock and taking the frame's lock must be one step, or two calls could
    // both acquire it. Repeated calls are granted without acquiring again, so a single
    // UnlockDataSet releases the lock. The return value says only that the question was answered.
    std::lock_guard<std::mutex> hold(m_pendingGuard);
    if (!m_pageHoldsLock && AcquireFrameLock(0))
        m_pageHoldsLock = true;
    *granted = m_pageHoldsLock ? VARIANT_TRUE : VARIANT_FALSE;
    return true;
}

bool CKPXParameter::UnlockDataSet(VARIANT_BOOL* done)
{
    if (!done)
        return false;
    std::lock_guard<std::mutex> hold(m_pendingGuard);
    bool released = true;
    if (m_pageHoldsLock) {
        // Cleared before the release, so the page no longer counts as holder even if the frame
        // refuses. Unlocking without a held lock reports done as true.
        m_pageHoldsLock = false;
        released = ReleaseFrameLock();
    }
    *done = released ? VARIANT_TRUE : VARIANT_FALSE;
    return true;
}

// --- HART live list and I&M data -----------------------------------------------------------

bool CKPXParameter::GetHartLiveList(BYTE, LONG slot, LONG* error, T_IF_HLL_DATA* liveList)
{
    if (!error || !liveList)
        return false;
    try {
        CKPXCommunication* communication = GetCommunication();
        if (!communication || !communication->IsCommunicationSet()) {
            *error = E_ZV7_NOT_ONLINE;
            return true;
        }
        m_liveList->SetAdapter(&communication->GetServicebusAdapter());
        *error = E_ZV7_ABORTED;
        // The first byte is cleared beforehand, so a slot outside 1 to 16 returns with it at 0 and
        // the error E_ZV7_ABORTED.
        reinterpret_cast<BYTE*>(liveList)[0] = 0;
        if (slot < 1 || slot > HighestSlot)
            return true;
        m_newData.store(true);
        LONG status = 0;
        // The service bus counts slots from 0: slot 1 is read as 0 and slot 16 as 15.
        if (!m_liveList->GetHLL(static_cast<unsigned int>(slot - 1), liveList, &status))
            return true;
        // Three outcomes: a delivered list is passed on as read; a status that is neither
        // delivered nor failed is no error but has its first byte cleared; a failed read keeps
        // E_ZV7_ABORTED and sends the offline message.
        if (status == CZV7ServiceBusHLL::StatusDelivered) {
            *error = E_ZV7_OK;
        } else if (status != CZV7ServiceBusHLL::StatusFailed) {
            *error = E_ZV7_OK;
            reinterpret_cast<BYTE*>(liveList)[0] = 0;
        } else {
            // The read failed: the station did not answer it.
            SendErrorText(KPX_TEXT_DEVICE_OFFLINE);
        }
        return true;
    } catch (...) {
        *error = E_ZV7_ABORTED;
        return true;
    }
}

bool CKPXParameter::GetIMData(BYTE first, LONG slot, LONG* error, T_IM_LIST_ENTRY* entry)
{
    if (!error || !entry)
        return false;
    try {
        CKPXCommunication* communication = GetCommunication();
        if (!communication || !communication->IsCommunicationSet()) {
            *error = E_ZV7_NOT_ONLINE;
            return true;
        }
        m_identification->SetAdapter(&communication->GetServicebusAdapter());
        if (slot < 0 || slot > HighestIMSlot)
            return false;
        *error = E_ZV7_ABORTED;
        entry->valid = 0;
        LONG status = 0;
        // The entry is chosen by the walk, which first starts anew, and not by slot, which is only
        // checked for its range.
        if (!m_identification->GetIMData(first != 0, entry, &status))
            return true;
        m_newData.store(true);
        if (status == CZV7ServiceBusIM::StatusDelivered) {
            *error = E_ZV7_OK;
            // Set after the read, which is handed the same entry. The mark is 1 only for delivered
            // data.
            entry->valid = 1;
        } else if (status == StatusEnd) {
            // False ends the caller's walk through the list. A failed read returns true instead,
            // with E_ZV7_ABORTED in error.
            return false;
        } else if (status != CZV7ServiceBusIM::StatusFailed) {
            *error = E_ZV7_OK;
            entry->valid = 0;
        }
        return true;
    } catch (...) {
        *error = E_ZV7_ABORTED;
        return true;
    }
}
