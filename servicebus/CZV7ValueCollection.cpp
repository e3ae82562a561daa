/*
 * Keeps a pool of values keyed by handle and moves them between the hardware database, callers,
 * the station job and a stream. The pool has to be filled from the database or from another
 * collection first, since decoding and stream loading only update handles already in it. A read
 * step passes each pool copy through CompleteRecord, which adds texts and icon and decides whether
 * the caller sees it. A write is merged into a copy of the stored value and then goes either to
 * the pool or to the job. The job works on the same pool, and its restart, failed and has-values
 * marks steer the next read or write step.
 */
#include "servicebus/CZV7ValueCollection.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "servicebus/StreamWords.h"

#include <utility>

using StreamWords::ReadWord;
using StreamWords::WriteWord;

namespace {

// Only the four listed types can count as zero. An empty, text or floating-point VARIANT gives
// false, so CompleteRecord treats a diagnosis holding 0.0 as active.
bool IsZero(const VARIANT& value)
{
    switch (value.vt) {
    case VT_I2: return value.iVal == 0;
    case VT_I4: return value.lVal == 0;
    case VT_BOOL: return value.boolVal == 0;
    case VT_UI1: return value.bVal == 0;
    default: return false;
    }
}

// The written VARIANT in the stored one's type; false when it cannot take it.
bool ChangeInto(const VARIANT& written, VARIANT& stored)
{
    // Converting into a temporary leaves stored untouched when the conversion fails. For example,
    // a written VT_I4 of 12 becomes a VT_I2 of 12 in a VT_I2 value, while 40000 does not fit and
    // gives false.
    CComVariant converted;
    if (::VariantChangeType(&converted, &written, 0, stored.vt) != S_OK)
        return false;
    return ::VariantCopy(&stored, &converted) == S_OK;
}

}  // namespace

// The job keeps the address of m_values. The pool is declared before the job, so it is constructed
// earlier and destroyed later than the job that uses it.
CZV7ValueCollection::CZV7ValueCollection(CBrenkHWDBProxy* proxy, int kind, bool signalLevel, IChangeID* changeId)
    : m_proxy(proxy), m_job(kind, changeId, &m_values, signalLevel), m_signalLevel(signalLevel ? 1 : 0), m_kind(kind)
{
}

CZV7ValueCollection::~CZV7ValueCollection() = default;

void CZV7ValueCollection::SetLanguageResources(ILanguageResources* language)
{
    CCriticalSectionLock lock(&m_lock);
    m_language = language;
    try {
        // GetAt hands out a copy, so each value has to be set back under its handle for the new
        // language to reach the pool.
        for (ULONG i = 0; i < m_values.GetCount(); ++i) {
            LONG handle = 0;
            CZV7ServiceBusValue value;
            if (m_values.GetAt(i, &handle, &value)) {
                value.SetLanguage(language);
                m_values.Set(handle, value);
            }
        }
    } catch (...) {
    }
}

void CZV7ValueCollection::SetAdapter(CServicebusAdapter* adapter, BYTE slot)
{
    m_job.SetAdapter(adapter, slot);
}

E_IF_BRENK_LANGUAGE_INDEX CZV7ValueCollection::Language() const
{
    // The pointer is read once, so the null test and the call use the same object even if another
    // thread changes the language in between.
    ILanguageResources* language = m_language;
    return static_cast<E_IF_BRENK_LANGUAGE_INDEX>(language ? language->GetLanguage() : ILanguageResources::English);
}

// Fetches the description at one list position, and false tells LoadDescriptions that the list has
// ended. Signals use the same query at either level. The proxy is used unchecked here because the
// caller's loop condition tests it.
bool CZV7ValueCollection::QueryDescription(int id, ULONG position, T_ZV7_VALUE* record)
{
    const bool signal = m_signalLevel != 0;
    switch (m_kind) {
    case KindParameters:
        return signal ? m_proxy->getSignalParameterInformation(id, Language(), position, record)
                      : m_proxy->getParameterInformation(id, Language(), position, record);
    case KindSignals: return m_proxy->getSignalInformation(id, Language(), position, record);
    case KindDiagnoses:
        return signal ? m_proxy->getSignalDiagnoseInformation(id, Language(), position, record)
                      : m_proxy->getDiagnoseInformation(id, Language(), position, record);
    default: return false;
    }
}

bool CZV7ValueCollection::LoadDescriptions(int id)
{
    CCriticalSectionLock lock(&m_lock);
    try {
        // The pool is emptied before the kind is tested, so an unknown kind returns false and
        // leaves no old values behind.
        m_values.RemoveAll();
        if (m_kind != KindParameters && m_kind != KindSignals && m_kind != KindDiagnoses)
            return false;
        // A null proxy ends the loop at once. The result is then an empty pool, not an error.
        for (ULONG position = 0; m_proxy; ++position) {
            T_ZV7_VALUE record;
            if (!QueryDescription(id, position, &record))
                break;
            m_values.Add(record.handle, CZV7ServiceBusValue(record, m_language));
        }
    } catch (...) {
    }
    if (m_kind != KindParameters && m_kind != KindSignals && m_kind != KindDiagnoses)
        return false;
    // Also reached with an empty pool, or with a partly filled one after an exception. The
    // has-values mark lets an offline read end with StatusNoMore instead of reporting StatusBusy.
    m_job.SetRestart(true);
    m_job.SetHasValues(true);
    return true;
}

void CZV7ValueCollection::ResetJob()
{
    // Rewinds both cursors together with the job. Clearing m_readEnumeration is enough for the
    // read steps, as NextVisibleValue then sets m_readPosition to 0 itself. The values stay in the
    // pool.
    CCriticalSectionLock lock(&m_lock);
    m_readEnumeration = 0;
    m_position = 0;
    m_job.Reset();
}

// The status is tested first, so a failed or busy step is insecure for every kind. A delivered
// signal gives 0 online and 1 offline, while a delivered parameter gives 0 in both cases.
int CZV7ValueCollection::InsecureFlag(bool online, int status) const
{
    if (status != StatusDelivered && status != StatusNoMore)
        return 1;
    if (online)
        return 0;
    // Offline, only parameters are the project's own values; signals and
    // diagnoses are the station's and unconfirmed without it.
    return m_kind == KindParameters ? 0 : 1;
}

// Returns false only for a null pointer. Every other outcome, exceptions included, returns true
// and is told through status, so callers have to look at both.
bool CZV7ValueCollection::ReadValues(bool online, bool first, bool repeat, T_ZV7_VALUE* out, int* status)
{
    if (!out || !status)
        return false;
    CCriticalSectionLock lock(&m_lock);
    try {
        // Preset for the exits that deliver no record, such as a failed start or a busy job.
        out->bInsecure = 1;
        if (online) {
            if (m_job.HasFailed()) {
                // Reported once; the next call starts a new read.
                m_job.SetFailed(false);
                *status = StatusFailed;
                m_job.Stop();
                m_job.Reset();
                return true;
            }
            m_job.SetRepeat(repeat);
            if (!m_job.Start(true, false)) {
                *status = StatusFailed;
                return true;
            }
        } else {
            if (m_job.HasFailed())
                m_job.Stop();
            // An offline step also ends cyclic reading that an earlier online step asked for.
            m_job.SetRepeat(false);
        }
        if (m_job.HasValues()) {
            // The rewind happens only in a step that has values. A busy step with first set leaves
            // the cursor where it was.
            if (first)
                m_readEnumeration = 0;
            NextVisibleValue(out, status);
            // Set after NextVisibleValue because the flag depends on the status it returns, and
            // because GetRecord has filled the record anew since the preset.
            out->bInsecure = static_cast<std::int8_t>(InsecureFlag(online, *status));
            return true;
        }
        *status = StatusBusy;
    } catch (...) {
        *status = StatusFailed;
    }
    return true;
}

// Moves on until a value is visible, fails or the pool ends. With three values of which the second
// is hidden, three calls give position 0, position 2 and then StatusNoMore. Further calls stay at
// StatusNoMore until the enumeration is restarted.
void CZV7ValueCollection::NextVisibleValue(T_ZV7_VALUE* out, int* status)
{
    for (;;) {
        if (m_readEnumeration == 0)
            m_readPosition = 0;
        LONG handle = 0;
        CZV7ServiceBusValue value;
        if (!m_values.GetAt(m_readPosition, &handle, &value)) {
            *status = StatusNoMore;
            return;
        }
        // The cursor moves before the record is completed, so a value that fails is not tried
        // again by the next step.
        ++m_readPosition;
        m_readEnumeration = 1;
        value.GetRecord(out);
        bool visible = true;
        bool storeBack = true;
        if (!CompleteRecord(*out, visible, storeBack)) {
            *status = StatusFailed;
            return;
        }
        if (storeBack)
            m_values.Set(handle, value);
        if (visible) {
            *status = StatusDelivered;
            return;
        }
    }
}

bool CZV7ValueCollection::ValueToChoice(T_ZV7_VALUE& record)
{
    const VARIANT& value = record.value.vValue;
    LONG number = 0;
    switch (value.vt) {
    case VT_I2: number = value.iVal; break;
    case VT_I4: number = value.lVal; break;
    // A true VARIANT_BOOL is -1, but the choice list is asked for 1.
    case VT_BOOL: number = value.boolVal != 0 ? 1 : 0; break;
    case VT_UI1: number = value.bVal; break;
    default: return false;
    }
    LONG choice = 0;
    CComBSTR text;
    // The record is changed only after the lookup has succeeded. On failure it keeps its old
    // choice fields, which is why CompleteRecord clears them itself for diagnoses.
    if (!m_proxy || !m_proxy->getChoiceInformationByValue(static_cast<LONG>(record.choice.uChoicelistHandle), number,
                                                          Language(), &choice, text))
        return false;
    record.choice.uCurrentChoiceHandle = static_cast<ULONG>(choice);
    record.choice.currentChoiceString = text;
    return true;
}

// The return value and visible mean different things: false is an error that ends the caller's
// step with StatusFailed, while true with visible false means the value is passed over.
bool CZV7ValueCollection::CompleteRecord(T_ZV7_VALUE& record, bool& visible, bool& storeBack)
{
    visible = true;
    storeBack = true;
    record.icon = E_IF_ZV7_ICON_FAILURE;
    if (m_kind != KindParameters && m_kind != KindSignals && m_kind != KindDiagnoses)
        return false;
    // A value hidden by its description needs no texts, so it leaves before any database lookup.
    if (record.visible == 0) {
        visible = false;
        return true;
    }
    CComBSTR name;
    CComBSTR tooltip;
    bool named = false;
    if (m_proxy) {
        if (m_kind == KindParameters)
            named = m_proxy->getParameterName(record.handle, Language(), name, tooltip);
        else if (m_kind == KindSignals)
            named = m_proxy->getSignalName(record.handle, Language(), name, tooltip);
        else
            named = m_proxy->getDiagnoseName(record.handle, Language(), name, tooltip);
    }
    // When no name is found, the record keeps the name and tool tip it already had.
    if (named) {
        record.name.vValue = CComVariant(name);
        record.tooltip.vValue = CComVariant(tooltip);
    }
    // A parameter that has a choice list but no entry for its current value is an error. A
    // diagnosis in the same state is only hidden, as handled below.
    if (m_kind == KindParameters)
        return record.choice.bValid != 1 || ValueToChoice(record);
    if (m_kind == KindSignals)
        return true;

    if (record.choice.bValid == 1) {
        if (ValueToChoice(record)) {
            // With a choice list, zero is a state of its own and stays visible with the valid
            // icon. Any other listed value shows the failure icon.
            record.icon = IsZero(record.value.vValue) ? E_IF_ZV7_ICON_OUTPUT_VALID_SIGNAL : E_IF_ZV7_ICON_FAILURE;
        } else {
            record.choice.uCurrentChoiceHandle = 0;
            record.choice.currentChoiceString = L"";
            visible = false;
            record.icon = E_IF_ZV7_ICON_DIAGNOSIS_DEACTIVATED;
        }
        return true;
    }
    // Without a choice list, zero means the diagnosis is not active, so it is hidden.
    if (IsZero(record.value.vValue)) {
        visible = false;
        record.icon = E_IF_ZV7_ICON_DIAGNOSIS_DEACTIVATED;
        return true;
    }
    // An active diagnosis without a choice list shows its own name.
    const VARIANT& diagnosisName = record.name.vValue;
    // A boolean diagnosis with value -1, no choice list and the name "Overload" leaves here with
    // the choice text "Overload", a valid choice and choice handle 0. An empty name or another
    // data type leaves the choice as it was.
    if (record.mapping.eDatatyp == PQ_IF_ZV7VALUE_DATATYP_BOOLEAN && diagnosisName.vt == VT_BSTR &&
        ::SysStringLen(diagnosisName.bstrVal) > 0) {
        record.choice.currentChoiceString = diagnosisName.bstrVal;
        record.choice.bValid = 1;
        record.choice.uCurrentChoiceHandle = 0;
        storeBack = false;
    }
    return true;
}

// Returns the record as stored, without the current names, choice text and icon that GetValueAt
// adds.
bool CZV7ValueCollection::GetValue(LONG handle, T_ZV7_VALUE* out)
{
    try {
        CZV7ServiceBusValue value;
        if (!m_values.Get(handle, &value))
            return false;
        value.GetRecord(out);
        return true;
    } catch (...) {
        return false;
    }
}

bool CZV7ValueCollection::GetValueAt(ULONG position, T_ZV7_VALUE* out)
{
    try {
        CZV7ServiceBusValue value;
        if (!out || !m_values.GetAt(position, nullptr, &value))
            return false;
        value.GetRecord(out);
        bool visible = true;
        bool storeBack = true;
        // Visibility is not evaluated, so hidden values are returned too, and nothing is written
        // back to the pool.
        return CompleteRecord(*out, visible, storeBack);
    } catch (...) {
        return false;
    }
}

// Uses its own cursor, m_position, so this walk and the steps of ReadValues do not disturb each
// other.
bool CZV7ValueCollection::GetNextValue(bool first, LONG* handle, T_ZV7_VALUE* out)
{
    CCriticalSectionLock lock(&m_lock);
    try {
        if (first)
            m_position = 0;
        CZV7ServiceBusValue value;
        LONG key = 0;
        const bool found = m_values.GetAt(m_position++, &key, &value);
        if (!found)
            return false;
        if (handle)
            *handle = key;
        value.GetRecord(out);
        return true;
    } catch (...) {
        return false;
    }
}

// The order of the handles decides which value wins. The record is filled before visibility is
// known, so out may hold a hidden value and counts only with StatusDelivered. The read cursors are
// not moved.
bool CZV7ValueCollection::GetFirstVisibleValue(const std::vector<LONG>& handles, T_ZV7_VALUE* out, int* status)
{
    if (!out || !status)
        return false;
    try {
        for (LONG handle : handles) {
            CZV7ServiceBusValue value;
            // An unknown handle ends the search, and the handles behind it are not looked at. With
            // 7 hidden and 9 unknown, the list 7, 9, 12 gives StatusNoMore even if 12 is visible.
            if (!m_values.Get(handle, &value)) {
                *status = StatusNoMore;
                return true;
            }
            value.GetRecord(out);
            bool visible = true;
            bool storeBack = true;
            if (!CompleteRecord(*out, visible, storeBack)) {
                *status = StatusFailed;
                return true;
            }
            if (storeBack)
                m_values.Set(handle, value);
            if (visible) {
                *status = StatusDelivered;
                return true;
            }
        }
        *status = StatusNoMore;
    } catch (...) {
        *status = StatusFailed;
    }
    return true;
}

int CZV7ValueCollection::GetValueCount()
{
    try {
        return static_cast<int>(m_values.GetCount());
    } catch (...) {
        return 0;
    }
}

// The same count as GetValueCount, but an exception from the pool reaches the caller instead of
// becoming 0.
int CZV7ValueCollection::Size()
{
    return static_cast<int>(m_values.GetCount());
}

// Changes stored step by step and may stop halfway. That is harmless to the pool because
// MergedValue passes in a copy and drops it on failure.
bool CZV7ValueCollection::Merge(const T_ZV7_VALUE& written, T_ZV7_VALUE& stored)
{
    if (m_kind == KindParameters) {
        // For a choice, only the chosen handle is taken from the caller; number and text come from
        // the database. If the handle stands for raw value 3 and the stored value is VT_UI1, the
        // stored value becomes a VT_UI1 of 3.
        if (written.choice.bValid) {
            LONG raw = 0;
            CComBSTR text;
            if (!m_proxy || !m_proxy->getAllowedValueInformation(static_cast<LONG>(written.choice.uCurrentChoiceHandle),
                                                                 Language(), &raw, text))
                return false;
            if (!ChangeInto(CComVariant(raw), stored.value.vValue))
                return false;
            stored.choice.uCurrentChoiceHandle = written.choice.uCurrentChoiceHandle;
            stored.choice.currentChoiceString = text;
            return true;
        }
        return ChangeInto(written.value.vValue, stored.value.vValue);
    }
    // Diagnoses take no writes, so merging one fails.
    if (m_kind != KindSignals)
        return false;
    T_SIGNAL_INFO& s = stored.signal;
    const T_SIGNAL_INFO& w = written.signal;
    // A range text stands where a physical number belongs.
    if (s.messPhys.vValue.vt == VT_BSTR)
        s.messPhys.vValue = CComVariant(0.0f);
    // Each number keeps the type it has in the pool. One that cannot be converted rejects the
    // whole signal, before its tag, note and unit are taken over.
    if (!ChangeInto(written.value.vValue, stored.value.vValue) || !ChangeInto(w.phys0.vValue, s.phys0.vValue) ||
        !ChangeInto(w.phys100.vValue, s.phys100.vValue) || !ChangeInto(w.messInt.vValue, s.messInt.vValue) ||
        !ChangeInto(w.messPhys.vValue, s.messPhys.vValue))
        return false;
    s.tag = w.tag;
    s.note = w.note;
    s.unit = w.unit;
    s.intValid = w.intValid;
    s.checkboxSelected = w.checkboxSelected;
    ULONG number = 0;
    CZV7ServiceBusValue::VariantToRaw(stored.nr.vValue, number);
    // Runs for every merged signal, including one that only goes to the pool, so the job holds the
    // number of the signal merged last.
    m_job.SetSignal(static_cast<BYTE>(number));
    return true;
}

// Shared first half of both write paths: copy out of the pool, merge, and put the result into
// value. The pool itself is not changed here.
bool CZV7ValueCollection::MergedValue(const T_ZV7_VALUE& written, CZV7ServiceBusValue& value)
{
    if (!m_values.Get(written.handle, &value))
        return false;
    T_ZV7_VALUE stored;
    value.GetRecord(&stored);
    if (!Merge(written, stored))
        return false;
    value.SetRecord(stored);
    return true;
}

bool CZV7ValueCollection::ApplyToPool(const T_ZV7_VALUE& written)
{
    CZV7ServiceBusValue value;
    return MergedValue(written, value) && m_values.Set(written.handle, value);
}

// Hands the merged value to the job and leaves the pool's value as it is, unlike ApplyToPool.
bool CZV7ValueCollection::QueueRecord(const T_ZV7_VALUE& written)
{
    CZV7ServiceBusValue value;
    return MergedValue(written, value) && m_job.QueueWrite(value);
}

// An online write takes several calls. The first queues the value and reports StatusBusy; once the
// station has confirmed, a later call finds the confirmation and reports StatusDelivered.
bool CZV7ValueCollection::WriteValue(bool online, bool send, const T_ZV7_VALUE& record, int* status)
{
    if (!status)
        return false;
    CCriticalSectionLock lock(&m_lock);
    // An earlier failure is reported once and uses up this call, so the record passed with it is
    // not written.
    if (m_job.HasFailed()) {
        m_job.SetFailed(false);
        *status = StatusFailed;
        return m_job.Stop();
    }
    if (!online) {
        try {
            // The next online read waits for the station's own data.
            m_job.SetRestart(true);
            *status = ApplyToPool(record) ? StatusDelivered : StatusFailed;
        } catch (...) {
            *status = StatusFailed;
        }
        return true;
    }
    try {
        if (m_kind == KindSignals) {
            CZV7ServiceBusValue stored;
            // A signal without test selection is the project's alone.
            if (m_values.Get(record.handle, &stored) && stored.Record().signal.checkbox == E_IF_ZV7_CHECKBOX_NONE &&
                ApplyToPool(record)) {
                *status = StatusDelivered;
                return true;
            }
        }
        // Nothing is queued while the job reads cyclically; the write is answered with
        // StatusFailed.
        if (m_job.IsRepeat()) {
            *status = StatusFailed;
            return true;
        }
        // Tested before queueing, so the call that picks up the confirmation does not write the
        // record a second time. Clearing the mark frees the next call for a new value.
        if (m_job.IsWriteConfirmed()) {
            m_job.SetWriteConfirmed(false);
            *status = StatusDelivered;
            return true;
        }
        // The job has to accept the start before the value is queued. The second start, with true
        // as its last argument, follows only when the caller wants to send.
        if (!m_job.Start(false, false) || !QueueRecord(record)) {
            *status = StatusFailed;
            return true;
        }
        if (!send) {
            *status = StatusDelivered;
            return true;
        }
        *status = m_job.Start(false, true) ? StatusBusy : StatusFailed;
        return true;
    } catch (...) {
        *status = StatusFailed;
        return false;
    }
}

// Replaces the whole value without Merge, so the stored types are not kept. The handle argument is
// the key, whatever handle the record carries.
bool CZV7ValueCollection::SetValue(LONG handle, const T_ZV7_VALUE& record)
{
    try {
        if (!m_values.Get(handle, nullptr))
            return false;
        return m_values.Set(handle, CZV7ServiceBusValue(record, m_language));
    } catch (...) {
        return false;
    }
}

bool CZV7ValueCollection::CopyValuesFrom(CZV7ValueCollection* other)
{
    if (!other)
        return false;
    try {
        LONG handle = 0;
        T_ZV7_VALUE record;
        // Walks with the other collection's own GetNextValue cursor, so a walk already running
        // there loses its place.
        for (bool first = true; other->GetNextValue(first, &handle, &record); first = false) {
            // Values added before the duplicate stay in the pool, but the job's marks below are
            // then not set.
            if (m_values.Get(handle, nullptr))
                return false;
            m_values.Add(handle, CZV7ServiceBusValue(record, m_language));
        }
    } catch (...) {
        return false;
    }
    m_job.SetRestart(true);
    m_job.SetHasValues(true);
    return true;
}

bool CZV7ValueCollection::EncodeValues(int length, BYTE* buffer)
{
    try {
        // All values write into the same buffer. The first failure stops the loop and leaves the
        // buffer partly filled; an empty pool succeeds.
        for (ULONG i = 0; i < m_values.GetCount(); ++i) {
            CZV7ServiceBusValue value;
            if (!m_values.GetAt(i, nullptr, &value) || !value.Encode(buffer, length))
                return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CZV7ValueCollection::DecodeValues(int length, const BYTE* data)
{
    try {
        for (ULONG i = 0; i < m_values.GetCount(); ++i) {
            LONG handle = 0;
            CZV7ServiceBusValue value;
            // Values decoded before a failing one keep their new data, unlike Load, which changes
            // the pool only at the end.
            if (!m_values.GetAt(i, &handle, &value) || !value.Decode(data, length))
                return false;
            m_values.Set(handle, value);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CZV7ValueCollection::Save(IStream* stream, bool clearDirty)
{
    try {
        if (!WriteWord(stream, StreamVersion))
            return false;
        T_ZV7_DBVERSION version;
        if (!m_proxy || !m_proxy->getDatabaseReleaseNotesInformation(&version))
            return false;
        // The count is taken once, so the number written always equals the number of entries the
        // loop tries to write.
        const ULONG count = m_values.GetCount();
        if (!WriteWord(stream, version.uDBVersion) || !WriteWord(stream, count))
            return false;
        for (ULONG i = 0; i < count; ++i) {
            LONG handle = 0;
            CZV7ServiceBusValue value;
            // Each entry is the handle followed by the value's own data. Key order does not depend
            // on the order of loading, and Load compares handles position by position in the same
            // order.
            if (!m_values.GetAtInKeyOrder(i, &handle, &value) || !WriteWord(stream, static_cast<ULONG>(handle)) ||
                !value.Save(stream, clearDirty))
                return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CZV7ValueCollection::Load(IStream* stream)
{
    try {
        ULONG version = 0;
        ULONG databaseVersion = 0;
        ULONG count = 0;
        if (!ReadWord(stream, version) || (version != StreamVersion && version != StreamVersionAnsi))
            return false;
        T_ZV7_DBVERSION current;
        if (!ReadWord(stream, databaseVersion) || !m_proxy || !m_proxy->getDatabaseReleaseNotesInformation(&current))
            return false;
        // More stored values than described would leave the rest of the data
        // set's stream unread and everything behind it misread.
        if (!ReadWord(stream, count) || count > m_values.GetCount())
            return false;
        // Values are collected here first, so an error in a late entry leaves the pool as it was.
        std::vector<std::pair<LONG, CZV7ServiceBusValue>> loaded;
        loaded.reserve(count);
        for (ULONG i = 0; i < count; ++i) {
            ULONG stored = 0;
            LONG handle = 0;
            CZV7ServiceBusValue value;
            // The handle is compared before the value reads its data. With 10, 20 and 30 in the
            // pool, a stream holding 10 and 20 loads and leaves 30 unchanged, while one holding 10
            // and 30 fails at the second entry.
            if (!ReadWord(stream, stored) || !m_values.GetAtInKeyOrder(i, &handle, &value) ||
                static_cast<LONG>(stored) != handle || !value.Load(stream))
                return false;
            loaded.emplace_back(handle, value);
        }
        for (const auto& [handle, value] : loaded)
            m_values.Set(handle, value);
        return true;
    } catch (...) {
        return false;
    }
}
