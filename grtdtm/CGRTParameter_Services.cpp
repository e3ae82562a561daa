// What the I/O module's data set answers for the private interfaces: the
// pages' online reads and writes, its lists and records, and the parent
// central module's calls for the station configuration and signal list.
#include "grtdtm/CGRTParameter.h"

#include "common/helperclass/CAccessRights.h"
#include "common/helperclass/CAuditTrail.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/CProcessChannel.h"
#include "dtmcore/ModuleFileInformation.h"
#include "grtdtm/CGRTCommunication.h"
#include "grtdtm/GRTStringTable.h"
#include "platform/fdt/IFrameEvents.h"
#include "servicebus/CKPXGRTProcessChannelParameter.h"
#include "servicebus/CRegisterCoil.h"
#include "servicebus/CZV7ModulConnection.h"
#include "servicebus/CZV7ServiceBusIM.h"
#include "servicebus/CZV7ValueCollection.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Access kinds of the user rights.
constexpr ULONG RightsObserve = 0;
// The kinds rise with the weight of the change: a comment needs 1, parameters, the name and signal
// list rows need 2, and a new operating mode needs 3.
constexpr ULONG RightsComment = 1;
constexpr ULONG RightsOperate = 2;
constexpr ULONG RightsPlan = 3;
// Kinds of the central module's state test: whether a module may be
// written (-1) and whether the station may be changed (0).
constexpr SHORT StateWrite = -1;
// Used for signals and the operating mode, while parameters ask with StateWrite. GetSlotState also
// asks with this kind, but reads the answer as a fault flag.
constexpr SHORT StateChange = 0;
// The I&M list's entries of slots 1 to 16 follow the central module's two.
constexpr unsigned int ImEntryOfSlot = 1;
// A module group without service-bus output bytes that reports as group 3.
constexpr ULONG OutputlessGroup = 7;
// Example: group 7 with 0 output bytes is reported as 3, while group 7 with 2 output bytes stays
// 7.
constexpr ULONG ReportedOutputlessGroup = 3;
// Hardware numbers above this one are of the extended hardware.
constexpr ULONG LastBasicHardware = 42;

// A BSTR may be null where an empty text is meant, and a wstring must not be built from a null
// pointer. The helper turns null into an empty string.
std::wstring Text(const CComBSTR& text)
{
    return text.m_str ? std::wstring(text.m_str) : std::wstring();
}

std::wstring TrimRight(std::wstring text)
{
    // For a text made of spaces alone the search returns npos, and npos + 1 wraps to 0, so the
    // whole text is erased. For "AB  " the last other character is at 1 and the erase starts at 2.
    text.erase(text.find_last_not_of(L' ') + 1);
    return text;
}

bool Contains(const std::wstring& text, std::initializer_list<const wchar_t*> parts)
{
    return std::any_of(parts.begin(), parts.end(),
                       [&](const wchar_t* part) { return text.find(part) != std::wstring::npos; });
}

// The type tag is set by hand together with the value, so the variant holds a 4-byte float
// (VT_R4), whatever type the field had before.
CComVariant FloatVariant(float value)
{
    CComVariant variant;
    variant.vt = VT_R4;
    variant.fltVal = value;
    return variant;
}

}  // namespace

// --- Online reads -----------------------------------------------------------------

bool CGRTParameter::AskWritePermission(SHORT kind)
{
    // A missing link, a failed test and a refusal all end in false. Writes need no more than that;
    // PrepareRead makes the test itself because it has to tell a failed test from a refusal.
    const std::shared_ptr<CZV7ServiceBusDiagnoseProxy> link = GetDiagnosisLink();
    VARIANT_BOOL allowed = VARIANT_FALSE;
    return link && link->TestCentralModuleState(kind, &allowed) == S_OK && allowed == VARIANT_TRUE;
}

// Runs before a read step. On false, status is already set and the caller just returns. A null
// writable skips the permission test, and then rightsKind and stateKind are not used; the two
// diagnosis reads call it this way.
bool CGRTParameter::PrepareRead(LONG rightsKind, SHORT stateKind, bool* writable, LONG* status)
{
    SHORT consistent = 0;
    SHORT reading = 0;
    const HRESULT changed = IsChanged(&consistent, &reading);
    // Busy is tested before consistency: while the id is being read (-1) the consistency flag says
    // nothing yet. With consistent 0 and reading -1 the caller gets 3 and asks again; with 0 and 0
    // it gets 0.
    if (changed == S_OK && reading == -1) {
        *status = StatusBusy;
        return false;
    }
    if (changed != S_OK || consistent == 0) {
        *status = StatusNotReady;
        return false;
    }
    if (!writable)
        return true;
    const std::shared_ptr<CZV7ServiceBusDiagnoseProxy> link = GetDiagnosisLink();
    VARIANT_BOOL allowed = VARIANT_FALSE;
    // A test that cannot be made fails the read. A refusal does not: the value is then still read,
    // and MarkReadOnly marks it as read-only.
    if (!link || link->TestCentralModuleState(stateKind, &allowed) != S_OK) {
        *status = StatusFailed;
        return false;
    }
    *writable = allowed == VARIANT_TRUE && m_rights->HasAccess(rightsKind);
    return true;
}

// False means that the read itself failed. Busy and end return true with their own status, so a
// caller that goes on after true must not take it as a sign that a value has arrived.
bool CGRTParameter::ReadStep(CZV7ValueCollection* values, BYTE first, BYTE module, T_ZV7_VALUE* value, LONG* status)
{
    int step = StatusFailed;
    if (!values->ReadValues(CommunicationSet(), first != 0, module != 0, value, &step)) {
        *status = StatusFailed;
        return false;
    }
    *status = step;
    // GetSlotState picks this flag up and clears it, which is how a page's status learns that
    // values were read since the last query.
    m_valuesRead = 1;
    return true;
}

void CGRTParameter::MarkReadOnly(bool writable, T_ZV7_VALUE* value)
{
    // A value can be edited when the station and the user's rights allow it and the frame's lock
    // is held at this moment. A page that reads before it takes the lock therefore gets read-only
    // values and has to read again.
    value->bReadOnly = writable && IsDataSetLocked() ? 0 : 1;
}

// False is kept for calls that cannot be handled: a null pointer or no communication object. From
// there on the call returns true and the result is in status, failures and exceptions included.
bool CGRTParameter::GetParameter(BYTE first, BYTE module, T_ZV7_VALUE* value, LONG* status)
{
    if (!value || !status || !Communication())
        return false;
    try {
        m_parameters->SetAdapter(Adapter(), SlotByte());
        bool writable = false;
        if (!EnsureModuleCollections()) {
            *status = StatusFailed;
            return true;
        }
        // If PrepareRead refuses, the read step is not run. Whichever of the two fails has set
        // status, so the value is left unmarked and the call ends.
        if (!PrepareRead(RightsOperate, StateWrite, &writable, status) ||
            !ReadStep(m_parameters.get(), first, module, value, status))
            return true;
        MarkReadOnly(writable, value);
        return true;
    } catch (...) {
        *status = StatusFailed;
        return true;
    }
}

bool CGRTParameter::GetSignal(BYTE first, BYTE module, T_ZV7_VALUE* value, LONG* status)
{
    if (!value || !status || !Communication())
        return false;
    try {
        m_signals->SetAdapter(Adapter(), SlotByte());
        bool writable = false;
        if (!EnsureModuleCollections()) {
            *status = StatusFailed;
            return true;
        }
        // Reading signals asks for the lowest right and the milder station test, so a signal can
        // be shown as editable to a user who gets the parameters read-only. SetSignal checks the
        // right again by the direction of the signal.
        if (!PrepareRead(RightsObserve, StateChange, &writable, status) ||
            !ReadStep(m_signals.get(), first, module, value, status))
            return true;
        VARIANT_BOOL ethernet = VARIANT_FALSE;
        // Whether register and coil numbers apply depends on the parent's bus. If the parent
        // cannot tell, the value just read is not offered: status is failed and the call returns
        // false.
        if (!IsParentEthernet(&ethernet)) {
            value->signal.registerCoil.bValid = 0;
            *status = StatusFailed;
            return false;
        }
        if (ethernet == VARIANT_TRUE) {
            // The numbers are marked valid and formatted for an Ethernet parent; for another bus
            // the flag is cleared, so that a page does not show numbers left in the structure.
            value->signal.registerCoil.bValid = 1;
            m_registerCoil->FormatRegisterCoil(value);
        } else {
            value->signal.registerCoil.bValid = 0;
        }
        MarkReadOnly(writable, value);
        return true;
    } catch (...) {
        *status = StatusFailed;
        return true;
    }
}

bool CGRTParameter::GetSignalParameter(BYTE first, BYTE module, ULONG signal, T_ZV7_VALUE* value, LONG* status)
{
    if (!value || !status || !Communication())
        return false;
    try {
        bool writable = false;
        if (!EnsureModuleCollections()) {
            *status = StatusFailed;
            return true;
        }
        if (!PrepareRead(RightsOperate, StateWrite, &writable, status))
            return true;
        // Looked up after EnsureModuleCollections, because a rebuild replaces these collections.
        // The handle selects the signal; one without a collection of its own gives a failed
        // status.
        CZV7ValueCollection* values = FindSignalParameters(static_cast<LONG>(signal));
        if (!values) {
            *status = StatusFailed;
            return true;
        }
        values->SetAdapter(Adapter(), SlotByte());
        if (ReadStep(values, first, module, value, status))
            MarkReadOnly(writable, value);
        return true;
    } catch (...) {
        *status = StatusFailed;
        return true;
    }
}

bool CGRTParameter::GetDiagnosis(BYTE first, BYTE module, T_ZV7_VALUE* value, LONG* status)
{
    if (!value || !status || !Communication())
        return false;
    try {
        m_diagnoses->SetAdapter(Adapter(), SlotByte());
        if (!EnsureModuleCollections()) {
            *status = StatusFailed;
            return true;
        }
        // Diagnoses cannot be edited, so null is passed for writable: neither the write permission
        // nor the user's rights are asked, and the read-only flag is not set here.
        if (!PrepareRead(0, 0, nullptr, status))
            return true;
        int step = StatusFailed;
        // The result of the read is passed on as the return value, unlike in GetParameter, where a
        // failed read returns true with a failed status.
        const bool read = m_diagnoses->ReadValues(CommunicationSet(), first != 0, module != 0, value, &step);
        *status = step;
        if (read)
            m_valuesRead = 1;
        return read;
    } catch (...) {
        *status = StatusFailed;
        return true;
    }
}

// Two collections work together here. The signal's own one just supplies the handles that belong
// to it; the values come from the working collection, which GetSignalDiagnosis has filled from the
// station.
bool CGRTParameter::ReadSignalDiagnosisList(LONG handle, T_ZV7_VALUE* value, LONG* status)
{
    try {
        // The caller already holds this lock. The mutex is recursive, so the same thread may take
        // it a second time.
        std::lock_guard<std::recursive_mutex> hold(m_signalLock);
        CZV7ValueCollection* own = FindSignalDiagnoses(handle);
        std::vector<LONG> handles;
        T_ZV7_VALUE entry;
        LONG entryHandle = 0;
        // The first pass rewinds the iteration and the later ones continue it. Without a
        // collection for the handle the list stays empty.
        for (bool first = true; own && own->GetNextValue(first, &entryHandle, &entry); first = false)
            handles.push_back(entryHandle);
        int step = StatusFailed;
        const bool found = m_signalDiagnosisWork->GetFirstVisibleValue(handles, value, &step);
        *status = step;
        return found;
    } catch (...) {
        *status = StatusFailed;
        return true;
    }
}

bool CGRTParameter::GetSignalDiagnosis(BYTE first, BYTE module, ULONG signal, T_ZV7_VALUE* value, LONG* status)
{
    if (!value || !status || !Communication())
        return false;
    try {
        if (!EnsureModuleCollections()) {
            *status = StatusFailed;
            return true;
        }
        // Held for the whole step, since the working collection is used on several lines and a
        // rebuild on another thread would replace it in between.
        std::lock_guard<std::recursive_mutex> hold(m_signalLock);
        if (!m_signalDiagnosisWork) {
            *status = StatusFailed;
            return true;
        }
        m_signalDiagnosisWork->SetAdapter(Adapter(), SlotByte());
        if (!PrepareRead(0, 0, nullptr, status))
            return true;
        // Tested before the read, so that an unknown signal costs no access to the station.
        if (!FindSignalDiagnoses(static_cast<LONG>(signal))) {
            *status = StatusFailed;
            return true;
        }
        int step = StatusFailed;
        const bool read =
            m_signalDiagnosisWork->ReadValues(CommunicationSet(), first != 0, module != 0, value, &step);
        *status = step;
        if (!read)
            return false;
        m_valuesRead = 1;
        // Once the read has delivered or reached its end, the value is replaced by the first
        // visible diagnosis of this signal, and status becomes the result of that search. Busy and
        // failed go back to the caller unchanged.
        if (step == StatusDelivered || step == StatusEnd)
            return ReadSignalDiagnosisList(static_cast<LONG>(signal), value, status);
        return true;
    } catch (...) {
        *status = StatusFailed;
        return true;
    }
}

// --- Writes -------------------------------------------------------------------------

bool CGRTParameter::WriteStep(CZV7ValueCollection* values, BYTE last, bool commit, const T_ZV7_VALUE& value,
                              LONG* status)
{
    // The common part of the three writes. The old value goes to the audit trail, the new one is
    // written, read back and recorded, and the last value of a series settles the change id and
    // asks for a save.
    CAuditTrail* audit = GetAuditTrail();
    T_ZV7_VALUE before;
    if (values->GetValue(value.handle, &before))
        audit->SetInitialValue(before);
    int step = StatusFailed;
    // A write that cannot be made returns true with a failed status, as the callers return this
    // result directly and use false for calls they could not handle.
    if (!values->WriteValue(CommunicationSet(), last != 0, value, &step)) {
        audit->ResetOnce();
        *status = StatusFailed;
        // The reserved change id is dropped, as after a failed step.
        if (commit)
            Commit(0);
        return true;
    }
    *status = step;
    m_valuesRead = 1;
    // Busy is neither a success nor a failure: nothing is recorded, committed or reset, and the
    // caller calls again. The value is read back from the collection, so the audit trail gets what
    // was stored and not what was asked for.
    if (step == StatusDelivered) {
        T_ZV7_VALUE after;
        if (values->GetValue(value.handle, &after))
            audit->ValueChanged(after);
    }
    // The change id is settled once per series. Of three values written with last 0, 0 and 1, the
    // third alone commits and asks for a save. If the commit fails, status turns to failed and no
    // save is requested. Without commit, as for signals, the save follows directly.
    if (last != 0 && step == StatusDelivered) {
        if (commit && Commit(-1) != S_OK)
            *status = StatusFailed;
        else
            SaveRequest();
    } else if (step == StatusFailed) {
        audit->ResetOnce();
        // The reserved change id is dropped.
        if (commit)
            Commit(0);
    }
    return true;
}

bool CGRTParameter::SetParameter(BYTE last, const T_ZV7_VALUE& value, LONG* status)
{
    if (!status || !Communication())
        return false;
    try {
        m_parameters->SetAdapter(Adapter(), SlotByte());
        if (!AskWritePermission(StateWrite)) {
            *status = StatusFailed;
            return true;
        }
        // Tied to the last value, so that a series reserves one id and not one per value.
        // WriteStep then accepts it with Commit(-1) or drops it with Commit(0). With communication
        // set nothing is reserved here.
        if (last != 0 && !CommunicationSet()) {
            // The parent reserves a new change id for the offline change.
            USHORT reserved = 0;
            GetNewChangeId(0, &reserved);
        }
        if (!m_rights->CheckAccess(RightsOperate, true)) {
            *status = StatusFailed;
            return true;
        }
        return WriteStep(m_parameters.get(), last, true, value, status);
    } catch (...) {
        GetAuditTrail()->ResetOnce();
        *status = StatusFailed;
        return true;
    }
}

bool CGRTParameter::SetSignal(BYTE last, const T_ZV7_VALUE& value, LONG* status)
{
    if (!status || !Communication())
        return false;
    try {
        m_signals->SetAdapter(Adapter(), SlotByte());
        T_ZV7_VALUE current;
        // The stored signal is fetched to learn its direction: an output (1) may be written with
        // the observer's right, the others need the operator's. A handle the collection does not
        // know is refused in the same way.
        if (!AskWritePermission(StateChange) || !m_signals->GetValue(value.handle, &current) ||
            !m_rights->CheckAccess(current.signal.output == 1 ? RightsObserve : RightsOperate, true)) {
            *status = StatusFailed;
            return true;
        }
        // With false for commit a signal change leaves the station's change id alone.
        return WriteStep(m_signals.get(), last, false, value, status);
    } catch (...) {
        GetAuditTrail()->ResetOnce();
        *status = StatusFailed;
        return true;
    }
}

bool CGRTParameter::SetSignalParameter(BYTE last, ULONG signal, const T_ZV7_VALUE& value, LONG* status)
{
    if (!status || !Communication())
        return false;
    try {
        if (!m_rights->CheckAccess(RightsOperate, true) || !AskWritePermission(StateWrite)) {
            *status = StatusFailed;
            return true;
        }
        // The collection is found before a change id is reserved, so a wrong signal handle leaves
        // no reservation behind in the parent.
        CZV7ValueCollection* values = FindSignalParameters(static_cast<LONG>(signal));
        if (!values) {
            GetAuditTrail()->ResetOnce();
            *status = StatusFailed;
            return true;
        }
        values->SetAdapter(Adapter(), SlotByte());
        if (last != 0 && !CommunicationSet()) {
            USHORT reserved = 0;
            GetNewChangeId(0, &reserved);
        }
        return WriteStep(values, last, true, value, status);
    } catch (...) {
        GetAuditTrail()->ResetOnce();
        *status = StatusFailed;
        return true;
    }
}

void CGRTParameter::SaveRequest()
{
    // A data set made with the short constructor has no functions. The request is then dropped
    // without an error.
    if (CDataSetFunctions* functions = GetDataSetFunctions())
        functions->SaveRequest();
}

// --- Lists of the catalogue ------------------------------------------------------------

bool CGRTParameter::GetChoice(ULONG position, LONG choiceList, T_CHOICE_ENTRY* choice, LONG* status)
{
    if (!choice || !status)
        return false;
    try {
        // Position 0 without an entry means that the list is empty or unknown (2); a later
        // position without one means that it is finished (4). A caller counting up from 0 can tell
        // the two apart.
        if (m_database && m_database->getChoiceInformation(choiceList, Language(), position, choice))
            *status = StatusDelivered;
        else
            *status = position > 0 ? StatusEnd : StatusFailed;
        return true;
    } catch (...) {
        return false;
    }
}

// Searches the modes that belong to the current module id by their mode value, which is not the
// module id. The entry serves as the buffer of the search, so its content means nothing after
// false.
bool CGRTParameter::FindOperationMode(LONG mode, T_OPERATION_MODE_ENTRY* entry)
{
    for (ULONG position = 0; m_database && m_database->getOperationMode(m_moduleId, Language(), position, entry);
         ++position)
        if (entry->uMode == mode)
            return true;
    return false;
}

bool CGRTParameter::GetOperationMode(ULONG position, T_OPERATION_MODE_ENTRY* mode, LONG* status)
{
    if (!mode || !status)
        return false;
    try {
        bool permitted = AskWritePermission(StateChange);
        if (!permitted)
            *status = StatusFailed;
        // A choice of modes is offered when the station may be changed, the user may plan and the
        // frame's lock is held. Otherwise the list shrinks to the mode in use.
        permitted = permitted && m_rights->HasAccess(RightsPlan) && IsDataSetLocked();
        if (!permitted) {
            // In the restricted list position 0 gives the current mode and position 1 is already
            // the end, so a page shows a single entry with nothing to choose.
            if (position > 0) {
                *status = StatusEnd;
                return true;
            }
            // Only the current mode.
            *status = StatusFailed;
            for (ULONG at = 0; m_database && m_database->getOperationMode(m_moduleId, Language(), at, mode); ++at)
                if (mode->modulID == m_moduleId) {
                    *status = StatusDelivered;
                    break;
                }
            return true;
        }
        if (m_database && m_database->getOperationMode(m_moduleId, Language(), position, mode))
            *status = StatusDelivered;
        else
            *status = position > 0 ? StatusEnd : StatusFailed;
        return true;
    } catch (...) {
        return true;
    }
}

bool CGRTParameter::SetOperationMode(LONG moduleId)
{
    try {
        // A refusal returns true and changes nothing. A caller that needs to know has to read the
        // module id back.
        if (!m_rights->CheckAccess(RightsPlan, true))
            return true;
        // The collections already fit this id, so there is nothing to rebuild, and neither a new
        // change id nor a save is requested.
        if (moduleId == m_loadedModuleId) {
            m_moduleId = moduleId;
            return true;
        }
        if (!ChangeModule(moduleId))
            return false;
        USHORT id = 0;
        const HRESULT reserved = GetNewChangeId(0, &id);
        // The commit is called in either case: with -1 to accept the id just reserved, with 0 to
        // drop it when the reservation failed.
        if (Commit(reserved == S_OK ? -1 : 0) != S_OK)
            return false;
        SaveRequest();
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetModuleType(T_ZV7_MODULINFO* module)
{
    try {
        // The record is looked up anew by module id at each call, so it follows a change of
        // operating mode without further steps.
        return module && m_database && m_database->getModulInformationByModulID(m_moduleId, Language(), module);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetName(T_DEVICE_NAME* name)
{
    if (!name)
        return false;
    // The name is shown as read-only whatever the user's rights are. SetName checks the rights by
    // itself and does not look at this flag.
    name->bReadOnly = 1;
    return CDtmParameter::GetName(std::addressof(name->name));
}

bool CGRTParameter::SetName(CComBSTR name)
{
    try {
        if (!m_rights->CheckAccess(RightsOperate, true))
            return false;
        CDtmParameter::SetName(name);
        SaveRequest();
        return true;
    } catch (...) {
        return false;
    }
}

// --- Records of the module ---------------------------------------------------------------

bool CGRTParameter::GetConnectionPicture(CComBSTR* path)
{
    try {
        return path && m_connection->GetConnectionPicturePath(path);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetAboutInfo(T_ID_TEXT* database)
{
    return m_database && m_database->GetDatabaseRelease(database);
}

bool CGRTParameter::GetIMRecord(T_IM_LIST_ENTRY* entry, LONG* status)
{
    if (!entry || !status || !Communication())
        return false;
    try {
        if (!EnsureModuleCollections()) {
            *status = StatusFailed;
            return true;
        }
        m_im->SetAdapter(Adapter());
        m_valuesRead = 1;
        // With communication set the record is read from the station and status comes from that
        // read. Offline the entry is taken from the list: slot 3 uses entry 4.
        if (CommunicationSet())
            return m_im->GetIMData(true, entry, status);
        *status = StatusDelivered;
        return m_im->GetEntry(static_cast<unsigned int>(m_slot) + ImEntryOfSlot, entry);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetComment(T_COMMENT* comment)
{
    if (!comment)
        return false;
    try {
        comment->bReadOnly = m_rights->CheckAccess(RightsComment, false) && IsDataSetLocked() ? 0 : 1;
        comment->text1 = m_comment.c_str();
        // One text holds the whole comment. SetComment follows the same rule and refuses a comment
        // that announces further texts.
        comment->bMoreTexts = 0;
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::SetComment(const T_COMMENT& comment)
{
    try {
        if (comment.bMoreTexts != 0)
            return false;
        if (m_rights->CheckAccess(RightsComment, true)) {
            // The limit of 500 counts the terminating null, so at most 499 units are kept and the
            // rest is cut off without an error. A null text clears the comment.
            m_comment = Text(comment.text1).substr(0, CommentUnits - 1);
            SaveRequest();
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::FillLabelSignals(T_MODUL_LABEL* label)
{
    if (!Communication() || !EnsureModuleCollections())
        return false;
    LONG printable = 0;
    // The catalogue sets how many positions belong on a label, which need not be the number of
    // signals in the collection.
    if (!m_database->getModulSignalsToPrint(m_moduleId, &printable))
        return false;
    for (LONG position = 0; position < printable; ++position) {
        LONG handle = 0;
        T_ZV7_VALUE value;
        if (!m_database->getSignalNumber(m_moduleId, position, &handle) || !m_signals->GetValue(handle, &value) ||
            value.signal.bValid != 1 || label->lineCount >= ZV7_LABEL_LINES)
            continue;
        label->lines[label->lineCount].number = position;
        label->lines[label->lineCount].text = value.signal.tag;
        ++label->lineCount;
    }
    return true;
}

bool CGRTParameter::GetModulLabel(BYTE, T_MODUL_LABEL* label, LONG* status)
{
    if (!label || !status)
        return false;
    try {
        *status = StatusDelivered;
        T_ZV7_MODULINFO module;
        if (!GetModuleType(&module)) {
            label->valid = 0;
            return false;
        }
        label->valid = 1;
        label->slot = m_slot;
        label->headerLine = module.sTypNumber;
        label->lineCount = 0;
        std::wstring picture = Text(module.sTypNumber);
        // A slash would act as a path separator in the file name. A type number "A/B" therefore
        // looks for "A-B.svg".
        std::replace(picture.begin(), picture.end(), L'/', L'-');
        CComBSTR folder;
        GetModuleDirectory(std::addressof(folder));
        label->metafilePath = (Text(folder) + L"\\" + picture + L".svg").c_str();
        // Header and picture path are complete before the signals are collected. Without
        // communication the call returns false, but these fields are already filled.
        return FillLabelSignals(label);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetSlotState(LONG functionId, T_DTM_STATUS* state)
{
    if (!state)
        return false;
    try {
        *state = T_DTM_STATUS();
        // Without communication there is nothing to ask: the connection state is 1 and the other
        // fields keep their defaults. The flag for values read is left untouched for a later
        // query.
        if (!CommunicationSet()) {
            state->connectionState = 1;
            return true;
        }
        state->functionState = IsFunctionAvailable(functionId) ? 2 : 0;
        // Not connected (2) is assumed until the central module has answered the state test, which
        // sets it to 0.
        state->connectionState = 2;
        // Read and cleared in one atomic step, so that a read on another thread in between is not
        // lost. The news goes to the first caller who asks.
        state->changed = m_valuesRead.exchange(0);
        const std::shared_ptr<CZV7ServiceBusDiagnoseProxy> link = GetDiagnosisLink();
        VARIANT_BOOL fault = VARIANT_FALSE;
        if (link && link->TestCentralModuleState(StateChange, &fault) == S_OK) {
            state->connectionState = 0;
            VARIANT_BOOL moduleError = VARIANT_FALSE;
            VARIANT_BOOL offline = VARIANT_FALSE;
            link->TestSlotStates(&moduleError);
            link->GetParentState(&offline);
            state->diagnosisState = moduleError == VARIANT_TRUE || fault == VARIANT_TRUE ? 3 : 1;
            // A parent that is offline overrides what was just worked out: an error state of 3
            // becomes 2, and connection and function state are taken back as well.
            if (offline == VARIANT_TRUE) {
                state->diagnosisState = 2;
                state->connectionState = 2;
                state->functionState = 0;
            }
        }
        SHORT consistent = 0;
        SHORT reading = 0;
        // The change id is judged last and wins over the other diagnosis states: a module error
        // gives 3, but 4 if the id is inconsistent. With a consistent id and no connection, the
        // flag for values read is withdrawn instead.
        if (IsChanged(&consistent, &reading) != S_OK || consistent == 0)
            state->diagnosisState = 4;
        else if (state->connectionState == 2)
            state->changed = 0;
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetText(LONG textId, T_HWDB_TEXT* text)
{
    if (!text)
        return false;
    try {
        // Whether a text exists is told by this flag. The return value is true for an unknown text
        // id too, with the text emptied so that no earlier one remains.
        text->found = 0;
        text->text.Empty();
        if (m_database && m_database->getText(textId, Language(), text->text))
            text->found = 1;
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetDeviceInformation(T_DEVICE_INFO* info)
{
    if (!info)
        return false;
    try {
        T_ZV7_MODULINFO module;
        const std::shared_ptr<CKPXParentHandler> parent = GetParentHandler();
        T_DEVICE_INFO parentInfo;
        // The parent's device name is part of the answer, so the call fails without a parent link
        // even though the module's own data is at hand.
        if (!GetModuleType(&module) || !parent || !parent->GetParentDeviceName(&parentInfo))
            return false;
        wchar_t slot[32];
        // Slot 3 gives " (Slot 3)". With slots up to 16 the text has at most 10 characters, well
        // within the buffer of 32.
        std::swprintf(slot, 32, SlotFormat, static_cast<int>(m_slot));
        info->flag = m_privateDialogEnabled.load();
        info->typeNumber = module.sTypNumber;
        info->name = (std::wstring(DefaultName) + slot).c_str();
        info->variant = parentInfo.name;
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::LockDataSet(VARIANT_BOOL* granted)
{
    if (!granted)
        return false;
    std::lock_guard<std::mutex> hold(m_pageLockGuard);
    // The page takes one share of the frame's lock however often it asks, so a single unlock gives
    // it back. A second call finds the flag set and just reports the lock as granted.
    if (!m_pageHoldsLock && AcquireFrameLock(0))
        m_pageHoldsLock = true;
    *granted = m_pageHoldsLock ? VARIANT_TRUE : VARIANT_FALSE;
    return true;
}

bool CGRTParameter::UnlockDataSet(VARIANT_BOOL* done)
{
    if (!done)
        return false;
    std::lock_guard<std::mutex> hold(m_pageLockGuard);
    // A share is given back if the page really holds one. An extra unlock therefore does not take
    // the lock from a parameter document or a signal list row that is still using it, and is
    // reported as done all the same.
    if (m_pageHoldsLock) {
        m_pageHoldsLock = false;
        ReleaseFrameLock();
    }
    *done = VARIANT_TRUE;
    return true;
}

// --- Signal list and signal items -------------------------------------------------------

bool CGRTParameter::GetSignalListEntry(SHORT first, T_SIGNAL_LIST_ENTRY* entry, VARIANT_BOOL* delivered)
{
    if (!entry || !delivered)
        return false;
    try {
        // -1 starts the list again from the first signal; another value continues it. The cursor
        // belongs to the data set, so two callers listing at the same time share it.
        if (first == -1)
            m_signalListCursor = 0;
        *delivered = VARIANT_FALSE;
        if (!Communication())
            return true;
        m_signals->SetAdapter(Adapter(), SlotByte());
        const ULONG cursor = m_signalListCursor;
        if (!EnsureModuleCollections() || cursor >= static_cast<ULONG>(m_signals->GetValueCount()))
            return true;
        LONG handle = 0;
        T_ZV7_VALUE value;
        // A position without a valid signal is not delivered, but the cursor still moves on below,
        // so the next call asks for the following signal.
        if (m_database->getSignalNumber(m_moduleId, static_cast<LONG>(cursor), &handle) &&
            m_signals->GetValue(handle, &value) && value.signal.bValid == 1) {
            entry->module = m_slot;
            entry->signal = static_cast<LONG>(cursor);
            entry->tag = value.signal.tag;
            entry->note = value.signal.note;
            entry->phys0 = CKPXGRTProcessChannelParameter::ToFloat(value.signal.phys0.vValue);
            entry->phys100 = CKPXGRTProcessChannelParameter::ToFloat(value.signal.phys100.vValue);
            entry->unit = value.signal.unit;
            *delivered = VARIANT_TRUE;
        }
        ++m_signalListCursor;
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::SetSignalListEntry(const T_SIGNAL_LIST_ENTRY& entry, VARIANT_BOOL* stored)
{
    if (!stored)
        return false;
    *stored = VARIANT_FALSE;
    try {
        // A share of the frame's lock of its own: a page's lock stays as it is.
        if (!AcquireFrameLock(0))
            return true;
        LONG handle = 0;
        T_ZV7_VALUE value;
        // The row names its signal by position, as GetSignalListEntry delivered it, and the
        // catalogue turns that into the handle the collection works with. If one of the tests
        // fails, nothing is stored and the share of the lock is still given back.
        if (EnsureModuleCollections() && m_rights->CheckAccess(RightsOperate, true) &&
            m_database->getSignalNumber(m_moduleId, entry.signal, &handle) && m_signals->GetValue(handle, &value) &&
            value.signal.bValid == 1) {
            // The five fields of the row are laid over the signal's current value, so the
            // properties a row does not carry stay as they were.
            value.signal.unit = entry.unit;
            value.signal.phys0.vValue = FloatVariant(entry.phys0);
            value.signal.phys100.vValue = FloatVariant(entry.phys100);
            value.signal.note = entry.note;
            value.signal.tag = entry.tag;
            if (m_signals->SetValue(handle, value))
                *stored = VARIANT_TRUE;
        }
        if (!ReleaseFrameLock())
            *stored = VARIANT_FALSE;
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetModulConfigBMCP(T_ZV7_BMCP_MODULE* configuration)
{
    try {
        return configuration && m_database && m_database->getModulConfigInformationBMCP(m_moduleId, configuration);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetSignalItem(BYTE first, T_OPTIONAL_TEXT* item)
{
    if (!item)
        return false;
    try {
        if (first != 0)
            m_signalItemCursor = 0;
        item->valid = 0;
        if (!Communication() || !EnsureModuleCollections())
            return true;
        const ULONG cursor = m_signalItemCursor;
        if (cursor >= static_cast<ULONG>(m_signals->GetValueCount()))
            return true;
        // Moved on before the tests that may leave early. Otherwise a signal without an item would
        // be asked for again at each call.
        ++m_signalItemCursor;
        LONG handle = 0;
        if (!m_database->getSignalNumber(m_moduleId, static_cast<LONG>(cursor), &handle))
            return true;
        std::lock_guard<std::recursive_mutex> hold(m_signalLock);
        T_ZV7_VALUE signal;
        // Items are made for valid signals that have parameters of their own. The cursor can index
        // this list directly because it is kept in the order of the signals.
        if (cursor >= m_signalParameters.size() || m_signalParameters[cursor].second->GetValueCount() == 0 ||
            !m_signals->GetValue(m_signalParameters[cursor].first, &signal) || signal.signal.bValid != 1)
            return true;
        CComBSTR word;
        if (CLanguageResources* language = GetLanguageResources())
            language->LoadText(GRT_TEXT_SIGNAL, std::addressof(word));
        item->valid = 1;
        item->number = signal.handle;
        item->text = (Text(word) + Text(signal.signal.tag)).c_str();
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::RequestPrint(LONG functionId)
{
    try {
        return RequestFramePrint(GetProperties(), GetXmlMsg(), functionId);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetHelpFilePath(CComBSTR* path)
{
    if (!path)
        return false;
    CComBSTR folder;
    CComBSTR file;
    CLanguageResources* language = GetLanguageResources();
    // If the folder or the language is missing, the path is empty and the call still returns true.
    // The caller has to test the path itself.
    if (GetModuleDirectory(std::addressof(folder)) && language &&
        language->LoadText(GRT_TEXT_HELP_FILE, std::addressof(file)))
        *path = (Text(folder) + Text(file)).c_str();
    else
        *path = L"";
    return true;
}

bool CGRTParameter::IsParentEthernet(VARIANT_BOOL* ethernet)
{
    const std::shared_ptr<CKPXParentHandler> parent = GetParentHandler();
    // False means that the kind of bus is unknown, not that it is something other than Ethernet.
    // The answer is in the parameter and counts only after true.
    return ethernet && parent && parent->IsParentEthernet(ethernet);
}

bool CGRTParameter::GetRegisterCoilRanges(T_REGISTER_COIL_PAIR* ranges)
{
    try {
        return ranges && m_registerCoil->GetRegisterCoilRanges(&ranges->input, &ranges->output);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::SetRegisterCoilStart(const T_REGISTER_COIL_PAIR& starts)
{
    try {
        return m_registerCoil->SetStartAddresses(starts.input, starts.output);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetModuleInformation(ULONG, T_MODUL_RECORD* module, LONG* status)
{
    if (!module || !status)
        return false;
    try {
        // Valid, slot, description and subfamily; module id byte, group,
        // HART channel class and extended-hardware flag.
        *status = StatusFailed;
        module->value1 = 0;
        module->moduleId = 0;
        module->typeNumber = UnknownModule;
        module->moduleName = L"";
        // The record is first filled as for an unknown module, with the low byte of the module id,
        // and the steps below overwrite what the catalogue can tell. A step that fails leaves its
        // defaults in place.
        module->flags[0] = static_cast<BYTE>(m_moduleId & 0xFF);
        module->flags[1] = module->flags[2] = module->flags[3] = 0;
        T_ZV7_MODULINFO info;
        if (GetModuleType(&info)) {
            *status = StatusDelivered;
            module->value1 = 1;
            module->moduleId = m_slot;
            // The trim removes the joining space when the module name is empty.
            module->typeNumber = TrimRight(Text(info.sTypNumber) + L" " + Text(info.sModulName)).c_str();
        }
        PQ_IF_ZV7ConfigInfo config{};
        if (m_database && m_database->getModulConfigInformation(m_moduleId, &config))
            module->flags[1] = static_cast<BYTE>(config.group == OutputlessGroup && config.lenByteOutSB == 0
                                                     ? ReportedOutputlessGroup
                                                     : config.group);
        T_CONFIG_BLOCK block;
        T_OPERATION_MODE_ENTRY mode;
        // The low half of byte 0 is the operating mode, as GetConfigBlock packed it. If the
        // catalogue has that mode, its names and module id replace those set above.
        if (GetConfigBlock(&block) && FindOperationMode(block.bytes[0] & 0x0F, &mode)) {
            module->flags[0] = static_cast<BYTE>(mode.currentModulID & 0xFF);
            module->moduleName = mode.sSubfamily;
            module->typeNumber = (Text(mode.sTypNr) + L" " + Text(mode.sSubfamily)).c_str();
            LONG channels = 0;
            // Channel class and hardware flag are filled for modules with HART channels and stay 0
            // for the others.
            if (ReadHartChannels(m_moduleId, &channels) && channels > 0) {
                const std::wstring subfamily = Text(mode.sSubfamily);
                // The class is taken from the subfamily's text, with or without the space: "4 QJ"
                // and "4QJ" both give 4. A text with neither spelling of the two classes gives 0.
                module->flags[2] = Contains(subfamily, {L"4 QJ", L"4QJ"}) ? 4
                                   : Contains(subfamily, {L"8 QJ", L"8QJ"}) ? 8
                                                                             : 0;
                // Hardware number 42 still gives 0, 43 gives 1.
                module->flags[3] = block.bytes[1] > LastBasicHardware ? 1 : 0;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

// --- The parent's calls for the station configuration ------------------------------------

bool CGRTParameter::GetConfigBlock(T_CONFIG_BLOCK* block)
{
    PQ_IF_ZV7ConfigInfo config{};
    if (!block || !m_database || !m_database->getModulConfigInformation(m_moduleId, &config))
        return false;
    // Two numbers share the byte: group 3 with mode 5 gives 0x35. The masks keep each in its half,
    // and SetConfigBlock takes them apart in the same way.
    block->bytes[0] = static_cast<BYTE>(((config.group & 0x0F) << 4) | (config.functionMode & 0x0F));
    block->bytes[1] = static_cast<BYTE>(config.hardwareNumber & 0xFF);
    block->bytes[2] = static_cast<BYTE>(config.lenByteInSB);
    block->bytes[3] = static_cast<BYTE>(config.lenByteOutSB);
    block->bytes[4] = 0;
    // The module takes the extended parameter set.
    block->bytes[5] = 1;
    return true;
}

bool CGRTParameter::GetParameterBlock(T_PARAMETER_BLOCK* block)
{
    if (!block)
        return false;
    try {
        // The collections write into one shared block one after the other, so it is cleared once
        // before the first. Places that none of them writes are sent as 0.
        std::fill(std::begin(block->bytes), std::end(block->bytes), BYTE{0});
        if (!EnsureModuleCollections() || !m_parameters->EncodeValues(ZV7_PARAMETER_BLOCK_BYTES, block->bytes))
            return false;
        std::lock_guard<std::recursive_mutex> hold(m_signalLock);
        // The parameters of the signals follow those of the module in the same array. The first
        // failure ends the call, and the block is then only partly filled.
        for (auto& entry : m_signalParameters)
            if (!entry.second->EncodeValues(ZV7_PARAMETER_BLOCK_BYTES, block->bytes))
                return false;
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::SetConfigBlock(const T_CONFIG_BLOCK& block)
{
    try {
        PQ_IF_ZV7ConfigInfo config{};
        T_OPERATION_MODE_ENTRY mode;
        // The group must be that of the current module, so a block can change the operating mode
        // but not the kind of module. While group 3 is set, 0x35 selects mode 5 and 0x45 is
        // refused.
        if (!m_database || !m_database->getModulConfigInformation(m_moduleId, &config) ||
            static_cast<ULONG>(block.bytes[0] >> 4) != config.group || !FindOperationMode(block.bytes[0] & 0x0F, &mode))
            return false;
        // From the mode's module id the collections are built anew. If that fails, the previous
        // module is put back.
        return ChangeModule(mode.modulID);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::SetParameterBlock(const T_PARAMETER_BLOCK& block)
{
    bool decoded = false;
    try {
        decoded = EnsureModuleCollections() && m_parameters->DecodeValues(ZV7_PARAMETER_BLOCK_BYTES, block.bytes);
        std::lock_guard<std::recursive_mutex> hold(m_signalLock);
        // Decoding stops at the first collection that refuses the block. Those before it keep the
        // values they have already taken.
        for (auto it = m_signalParameters.begin(); decoded && it != m_signalParameters.end(); ++it)
            decoded = it->second->DecodeValues(ZV7_PARAMETER_BLOCK_BYTES, block.bytes);
    } catch (...) {
        decoded = false;
    }
    // Requested after a failure too, since part of the values may have changed by then. The lock
    // on the signal collections has been released at this point.
    SaveRequest();
    return decoded;
}

bool CGRTParameter::GetProcessChannel(SHORT first, CComBSTR* name, VARIANT_BOOL* more)
{
    try {
        // -1 is the COM form of true and restarts the list of names. Other values, 1 included,
        // continue it.
        return m_processChannels->GetNextChannelName(first == -1 ? VARIANT_TRUE : VARIANT_FALSE, name, more);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetProcessChannelDescription(LONG index, CComBSTR* description)
{
    try {
        // A negative index is refused before the cast, because as an unsigned number -1 would
        // become 4294967295.
        return index >= 0 && m_processChannels->GetChannelDescription(static_cast<ULONG>(index), description);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetProcessChannelCount(LONG* count)
{
    try {
        if (!count)
            return false;
        *count = static_cast<LONG>(m_processChannels->GetChannelCount());
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetProcessChannelByIndex(LONG index, CComBSTR* name)
{
    try {
        return index >= 0 && m_processChannels->GetChannelName(static_cast<ULONG>(index), name);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::InitProcessChannels(LONG input, LONG output, LONG alarm)
{
    try {
        // The three lengths are passed on to the process channels, and GetProcessDataLengths asks
        // the same object for them.
        return m_processChannels->SetContext(input, output, alarm);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetProcessDataLengths(LONG* input, LONG* output, LONG* alarm)
{
    try {
        return m_processChannels->GetDPDataLengths(input, output, alarm);
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::SetChannelProtected(LONG channel, SHORT flag)
{
    try {
        // The flag protects the channel at exactly -1; other values, 1 included, remove the
        // protection. Negative channel numbers are refused before the cast to unsigned.
        return channel >= 0 &&
               m_processChannels->SetProtectedByChannelAssignment(static_cast<ULONG>(channel),
                                                                  flag == -1 ? VARIANT_TRUE : VARIANT_FALSE);
    } catch (...) {
        return false;
    }
}
