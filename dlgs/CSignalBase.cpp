/*
 * Moves a module's signals and one signal's parameters between the DTM and two pools whose keys
 * count up from 0 in the order the DTM lists the records. That numbering holds the class together:
 * refreshes match records to entries by position, and the diagnosis walk and both writers use a
 * cursor as the pool key. A list must therefore be read before its refreshes, diagnoses or writes
 * have entries to work on. A write call sends at most one entry, so the caller repeats it until
 * nothing is left. Exceptions in reads and writes become results that ask for another call.
 */
#include "dlgs/CSignalBase.h"

#include <QWidget>

#include "dlgs/ReadLoop.h"
#include "platform/ui/BstrText.h"
#include "platform/ui/CComboBox.h"

using zv7::ui::ToQString;

namespace {

// The key of the last entry whose changed flag is set, -1 when none.
template <class Entry>
LONG LastChanged(T_Pool<ULONG, Entry>& pool)
{
    LONG last = -1;
    ULONG key = 0;
    Entry entry;
    // The walk cannot stop at the first hit, since a later entry may be changed too: flags at keys
    // 1 and 4 give 4.
    for (bool more = pool.GetNextByKey(false, &key, &entry); more; more = pool.GetNextByKey(true, &key, &entry))
        if (entry.changed)
            last = static_cast<LONG>(key);
    return last;
}

// The diagnosis walk handles Failed and End before it asks here, so for it this picks out NotReady
// and Busy; other statuses are asked again at once.
bool IsStop(LONG status)
{
    return status == ReadStatus::NotReady || status == ReadStatus::Failed || status == ReadStatus::Busy ||
           status == ReadStatus::End;
}

}  // namespace

CSignalBase::CSignalBase(QWidget* window) : m_window(window) { }

CSignalBase::~CSignalBase()
{
    // An exception that left a destructor would end the program, so a failing Revoke is swallowed.
    try {
        m_signal.Revoke();
    } catch (...) {
    }
}

bool CSignalBase::Attach(IUnknown* dtm)
{
    try {
        return dtm != nullptr && m_signal.Register(dtm);
    } catch (...) {
        return false;
    }
}

ChoiceCall CSignalBase::GetChoiceCall() const
{
    // The call captures this and must not outlive the object. It fetches the interface anew each
    // time; without one, E_NOINTERFACE ends the list walk that uses it.
    return [this](BYTE first, LONG list, T_IF_CHOICE* choice, LONG* status) {
        CComPtr<IBRENK_Signal> signal = Interface();
        return signal ? signal->getChoice(first, list, choice, status) : E_NOINTERFACE;
    };
}

LONG CSignalBase::LastChangedSignal()
{
    return LastChanged(m_signals);
}

LONG CSignalBase::LastChangedParameter()
{
    return LastChanged(m_parameters);
}

LONG CSignalBase::ReadSignals()
{
    try {
        // The page repeats a busy read from here, so the pool is emptied first and the keys
        // restart at 0; otherwise entries of the earlier try would remain.
        m_signals.RemoveAll();
        ULONG key = 0;
        return ReadRecords<ReceivedSignal>(
            [this](BYTE first, T_IF_SIGNAL& record, LONG& status) { return GetSignal(first, record, status); },
            [&](const T_IF_SIGNAL& record) {
                T_SIGNAL entry;
                ToSignal(record, entry);
                m_signals.Add(key++, entry);
            });
    } catch (...) {
        return ReadStatus::Busy;
    }
}

LONG CSignalBase::RefreshSignals()
{
    try {
        ULONG key = 0;
        return ReadRecords<ReceivedSignal>(
            [this](BYTE first, T_IF_SIGNAL& record, LONG& status) { return GetSignal(first, record, status); },
            [&](const T_IF_SIGNAL& record) {
                // An entry the user changed keeps its edit until it is written.
                T_SIGNAL entry;
                if (m_signals.Get(key, &entry) && !entry.changed) {
                    ToSignal(record, entry);
                    m_signals.Set(key, entry);
                }
                // Counts skipped records as well. If key 1 keeps its edit, the third record must
                // still land on key 2.
                ++key;
            });
    } catch (...) {
        return ReadStatus::Busy;
    }
}

HRESULT CSignalBase::GetSignal(BYTE first, T_IF_SIGNAL& record, LONG& status) const
{
    CComPtr<IBRENK_Signal> signal = Interface();
    return signal ? signal->getSignal(0, first, &record, &status) : E_NOINTERFACE;
}

// The cursor outlives the call, so after a busy answer the next call resumes at the same signal.
// It only moves forward here; a new round needs it set back to 0 from outside.
LONG CSignalBase::ReadSignalDiagnoses()
{
    try {
        const ULONG count = m_signals.GetCount();
        // Counts repeats over the whole call, not per signal, which bounds the time spent in one
        // tick.
        int again = 0;
        while (m_diagnosisCursor < count) {
            // Each signal's diagnoses are a list of their own: a signal's
            // read starts at its list's beginning, a read still under way
            // goes on.
            const BYTE first = m_diagnosisUnderWay == m_diagnosisCursor ? 0 : 1;
            // Marked before the DTM is asked, so that a busy answer leaves the mark: with the
            // cursor at 2 the first request passes first = 1, and the next call finds the mark at
            // 2 and passes 0.
            m_diagnosisUnderWay = m_diagnosisCursor;
            T_SIGNAL entry;
            m_signals.Get(m_diagnosisCursor, &entry);
            CComPtr<IBRENK_Signal> signal = Interface();
            ReceivedDiagnosis record;
            LONG status = ReadStatus::Failed;
            if (!signal || signal->getSignalDiagnosis(0, first, entry.value.handle, &record.r, &status) != S_OK)
                return ReadStatus::Failed;
            // A signal without diagnoses of its own (the DTM finds none for
            // it, or none it could read) shows none; the others go on.
            if (status == ReadStatus::Record || status == ReadStatus::End || status == ReadStatus::Failed) {
                // Only the first record of a signal's list is used. Clearing the mark makes the
                // next signal begin with first = 1.
                m_diagnosisUnderWay = NoDiagnosisUnderWay;
                entry.diagnosis = status == ReadStatus::Record && record.r.choice.bValid == 1
                                      ? ToQString(record.r.choice.currentChoiceString)
                                      : QString();
                m_signals.Set(m_diagnosisCursor, entry);
                ++m_diagnosisCursor;
            } else if (IsStop(status)) {
                return status;
            } else if (++again >= AgainAtOnceLimit) {
                return ReadStatus::Busy;
            }
        }
        return ReadStatus::End;
    } catch (...) {
        return ReadStatus::Busy;
    }
}

// Each call looks at one position. With keys 1 and 3 changed, successive calls skip 0, write 1,
// skip 2 and write 3, where the last flag is 1 because no changed entry follows.
LONG CSignalBase::WriteNextChanged()
{
    try {
        const LONG last = LastChangedSignal();
        if (last == -1)
            return NothingToWrite;
        // The position can lie beyond the last changed key, for example 4 when only key 1 is
        // changed. This call then just rewinds, and the next one starts at 0.
        if (m_writePosition > static_cast<ULONG>(last)) {
            m_writePosition = 0;
            return NothingToWrite;
        }
        T_SIGNAL entry;
        if (!m_signals.Get(m_writePosition, &entry))
            return CallAgain;
        if (!entry.changed) {
            ++m_writePosition;
            return CallAgain;
        }
        if (entry.bReadOnly)
            return NothingToWrite;
        const BYTE lastFlag = m_writePosition == static_cast<ULONG>(last) ? 1 : 0;
        OutgoingSignalValue value(entry.value);
        CComPtr<IBRENK_Signal> signal = Interface();
        LONG status = ReadStatus::Failed;
        if (!signal || signal->setSignal(lastFlag, value.r, &status) != S_OK)
            return Refused;
        // Only an accepted value clears the changed flag. Busy and Failed leave the position
        // alone, so the same entry is offered again; other statuses step past it with its flag
        // still set.
        switch (status) {
        case ReadStatus::Record:
            entry.changed = 0;
            m_signals.Set(m_writePosition, entry);
            ++m_writePosition;
            return Written;
        case ReadStatus::Busy: return CallAgain;
        case ReadStatus::Failed: return Refused;
        default: ++m_writePosition; return CallAgain;
        }
    } catch (...) {
        return CallAgain;
    }
}

// One walk serves both uses: a full read rebuilds the pool, while a texts-only read updates the
// existing entries in place, matched by position.
LONG CSignalBase::ReadParameterList(ULONG signalHandle, bool textsOnly)
{
    try {
        if (!textsOnly)
            m_parameters.RemoveAll();
        ULONG key = 0;
        return ReadRecords<ReceivedParameter>(
            [&](BYTE first, T_IF_PARAMETER& record, LONG& status) {
                CComPtr<IBRENK_Signal> signal = Interface();
                return signal ? signal->getSignalParameter(0, first, signalHandle, &record, &status) : E_NOINTERFACE;
            },
            [&](const T_IF_PARAMETER& record) {
                if (!textsOnly) {
                    m_parameters.Add(key++, ToParameter(record));
                    return;
                }
                T_ZV7_PARAMETER entry;
                m_parameters.Get(key, &entry);
                entry.name = ToQString(record.name);
                // The text is looked up for the choice held in the pool, not the one in the
                // record, so a choice the user has not saved yet keeps its handle and gets its new
                // text.
                if (entry.value.choice.bValid == 1)
                    GetChoiceText(entry.value.choice.uCurrentChoiceHandle, entry.value.choice.uChoicelistHandle,
                                  entry.value.choice.currentChoiceString);
                m_parameters.Set(key++, entry);
            });
    } catch (...) {
        return ReadStatus::Busy;
    }
}

LONG CSignalBase::ReadSignalParameters(ULONG signal)
{
    return ReadParameterList(signal, false);
}

LONG CSignalBase::RefreshParameterTexts(ULONG signal)
{
    return ReadParameterList(signal, true);
}

LONG CSignalBase::WriteNextChangedParameter(ULONG signal)
{
    // Turns away a call that arrives while an earlier one is still inside the DTM. Exceptions are
    // caught below before the flag is cleared, as a flag left set would block later writes.
    if (m_busy)
        return CallAgain;
    m_busy = true;
    LONG result = CallAgain;
    try {
        result = WriteNextParameter(signal);
    } catch (...) {
        result = CallAgain;
    }
    m_busy = false;
    return result;
}

LONG CSignalBase::WriteNextParameter(ULONG signalHandle)
{
    // Compares with the last changed key of the previous call. Its initial -1 becomes the largest
    // ULONG, so it cannot stop the first call.
    if (m_parameterWritePosition > static_cast<ULONG>(m_lastChangedParameter))
        return NothingToWrite;
    m_lastChangedParameter = LastChangedParameter();
    if (m_lastChangedParameter == -1)
        return NothingToWrite;
    T_ZV7_PARAMETER entry;
    if (!m_parameters.Get(m_parameterWritePosition, &entry))
        return CallAgain;
    // An entry the DTM answered already (other than busy) is not offered
    // twice in one run.
    const bool write =
        entry.changed && (entry.value.handle != m_lastAttemptHandle || m_lastAttemptStatus == ReadStatus::Busy);
    // Also steps past an entry already refused: if handle 17 got Failed, that call returned
    // Refused and left the position, and this one moves on with the changed flag still set.
    if (!write) {
        ++m_parameterWritePosition;
        return CallAgain;
    }
    if (entry.bReadOnly)
        return NothingToWrite;
    m_lastAttemptHandle = entry.value.handle;
    const BYTE lastFlag = m_parameterWritePosition == static_cast<ULONG>(m_lastChangedParameter) ? 1 : 0;
    OutgoingParameterValue value(entry.value);
    CComPtr<IBRENK_Signal> signal = Interface();
    LONG status = ReadStatus::Failed;
    if (!signal || signal->setSignalParameter(lastFlag, signalHandle, value.r, &status) != S_OK) {
        // No usable status came back. Record stands here for an answer other than busy, so the
        // entry is not offered again on the next call.
        m_lastAttemptStatus = ReadStatus::Record;
        return Refused;
    }
    m_lastAttemptStatus = status;
    switch (status) {
    case ReadStatus::Record:
        entry.changed = 0;
        m_parameters.Set(m_parameterWritePosition, entry);
        ++m_parameterWritePosition;
        // Forgets the handle, so that a new edit of the same parameter can be written later.
        m_lastAttemptHandle = 0;
        return Written;
    case ReadStatus::Busy: return CallAgain;
    case ReadStatus::Failed: return Refused;
    default: ++m_parameterWritePosition; return CallAgain;
    }
}

zv7::ui::CComboBox* CSignalBase::FillChoiceCombo(const T_ZV7_PARAMETER& parameter, int controlId)
{
    try {
        zv7::ui::CComboBox* combo = FindComboBox(m_window, controlId);
        // The one choice pool is emptied for each fill, so it matches the combo box filled last.
        // It is filled even when no combo box was found.
        FillChoices(GetChoiceCall(), parameter.value.choice.uChoicelistHandle, combo, m_choices);
        return combo;
    } catch (...) {
        return nullptr;
    }
}

bool CSignalBase::GetChoiceText(ULONG choiceHandle, ULONG choiceList, QString& text)
{
    try {
        return FindChoiceText(GetChoiceCall(), choiceHandle, choiceList, text);
    } catch (...) {
        return false;
    }
}
