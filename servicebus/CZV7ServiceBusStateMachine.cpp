/*
 * Runs one read or write job at a time for the values of one slot. Start sends the read; for a
 * write, that read first fetches the station's present bytes into m_writeBuffer, and a later Start
 * puts the queued values over them and sends the result. OnServicebusResponse moves the state on
 * and updates the value pool, from a read answer or from the confirmed values. m_lock guards the
 * state but is released around adapter calls, so the state is set beforehand and m_generation
 * shows whether anything else stepped in meanwhile. After a failure nothing starts until the flag
 * is cleared.
 */
#include "servicebus/CZV7ServiceBusStateMachine.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "servicebus/CServicebusAdapter.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// Leaves a held lock for the length of a scope: the adapter is called
// without the job's lock.
class CUnlocked {
public:
    // The caller must already hold the section. The destructor takes it back even when the adapter
    // throws, so the lock object further out still has something to release.
    explicit CUnlocked(CCriticalSection* section) : m_section(section) { m_section->Unlock(); }
    ~CUnlocked() { m_section->Lock(); }
    CUnlocked(const CUnlocked&) = delete;
    CUnlocked& operator=(const CUnlocked&) = delete;

private:
    CCriticalSection* m_section;
};

bool IsOneOf(BYTE format, std::initializer_list<BYTE> formats)
{
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// The low byte of a value's number: the signal a per-signal write names.
BYTE NumberOf(const T_ZV7_VALUE& record)
{
    ULONG raw = 0;
    CZV7ServiceBusValue::VariantToRaw(record.nr.vValue, raw);
    return static_cast<BYTE>(raw);
}

}  // namespace

CZV7ServiceBusStateMachine::CZV7ServiceBusStateMachine(LONG kind, IChangeID* changeId, T_ZV7_VALUE_POOL* values,
                                                       bool signalLevel)
    : m_kind(kind), m_changeId(changeId), m_values(values), m_signalLevel(signalLevel)
{
}

CZV7ServiceBusStateMachine::~CZV7ServiceBusStateMachine()
{
    m_pending.RemoveAll();
}

// Slot 0 stands for the central module's parameter block, higher numbers for the slots behind it,
// as ParameterBlock works them out. A null adapter makes the next Start fail.
void CZV7ServiceBusStateMachine::SetAdapter(CServicebusAdapter* adapter, BYTE slot)
{
    CCriticalSectionLock lock(&m_lock);
    m_adapter = adapter;
    m_slot = slot;
}

// Takes the job one step further; the caller repeats it until the state or the failure flag tells
// the outcome. True also covers a refused read and a failure still to be reported. False means no
// adapter, a refused write, or a kind, slot or format that cannot be written.
bool CZV7ServiceBusStateMachine::Start(bool read, bool sendWrite)
{
    CCriticalSectionLock lock(&m_lock);
    CServicebusAdapter* adapter = m_adapter;
    if (!adapter) {
        m_state = E_SB_JOB_IDLE;
        m_failed = true;
        return false;
    }
    // A failure that came in while the caller's step ran is reported at its
    // next step; no new job begins before that.
    if (m_failed)
        return true;
    if (m_state == E_SB_JOB_IDLE) {
        // The state the answer expects is set before the read goes out: the
        // answer may arrive before the adapter returns.
        const bool restart = m_restart;
        const bool hasValues = m_hasValues;
        const bool writeConfirmed = m_writeConfirmed;
        if (m_restart) {
            m_restart = false;
            m_hasValues = false;
        }
        if (read) {
            m_state = E_SB_JOB_READING;
        } else {
            // An old confirmation must not be taken for this write's, and QueueWrite ignores
            // values while the job is idle with the flag set.
            m_writeConfirmed = false;
            m_state = E_SB_JOB_READ_FOR_WRITE;
        }
        // Answers, Stop, Reset and SetState raise the number too. If it goes from 5 to 6 here and
        // an answer makes it 7 before the adapter returns, the state belongs to that answer and
        // must not be rolled back.
        const unsigned long generation = ++m_generation;
        if (!SendRead(adapter) && m_generation == generation) {
            // Refused: no answer comes; the next Start tries again.
            m_state = E_SB_JOB_IDLE;
            m_restart = restart;
            m_hasValues = hasValues;
            m_writeConfirmed = writeConfirmed;
        }
        return true;
    }
    if (m_state == E_SB_JOB_WRITE_READY && sendWrite) {
        unsigned int kind = 0;
        BYTE signal = 0;
        if (!PrepareWrite(kind, signal))
            // A job that failed on the way reports it at the next step.
            return m_failed;
        // The adapter gets a copy, as an answer or another caller may change m_writeBuffer while
        // the lock is released.
        BYTE buffer[WriteBufferLength];
        std::memcpy(buffer, m_writeBuffer, sizeof(buffer));
        const auto length = static_cast<BYTE>(m_writeLength);
        m_state = E_SB_JOB_WRITING;
        const unsigned long generation = ++m_generation;
        bool accepted = false;
        {
            CUnlocked unlock(&m_lock);
            accepted = adapter->Write(this, kind, length, buffer, signal);
        }
        if (!accepted && m_generation == generation) {
            // The write was not taken, so the image stays ready and the next Start with sendWrite
            // prepares and sends it again.
            m_state = E_SB_JOB_WRITE_READY;
            return false;
        }
        return accepted;
    }
    return true;
}

// Called with m_lock held and releases it for the adapter call, so fields read before may have
// changed on return. A kind without a read counts as refused.
bool CZV7ServiceBusStateMachine::SendRead(CServicebusAdapter* adapter)
{
    unsigned int kind = 0;
    if (m_kind == KindParameters)
        kind = ReadParameterImage;
    else if (m_kind == KindDiagnoses || m_kind == KindSignals)
        kind = ReadModuleData;
    else
        return false;
    CUnlocked unlock(&m_lock);
    return adapter->Read(this, kind);
}

// Puts the queued values over the image from the preceding read and chooses the telegram. On
// false, m_failed tells two cases apart: a value that could not be encoded or a missing change id
// has failed the job, while an unknown slot, kind or format leaves it as it was.
bool CZV7ServiceBusStateMachine::PrepareWrite(unsigned int& kind, BYTE& signal)
{
    if (m_kind == KindParameters) {
        ULONG start = 0;
        ULONG length = 0;
        if (!ParameterBlock(m_slot, start, length))
            return false;
        for (ULONG i = 0; i < m_pending.GetCount(); ++i) {
            CZV7ServiceBusValue value;
            // A value that cannot go into the image would be reported as
            // written without ever reaching the station.
            if (m_pending.GetAt(i, nullptr, &value) &&
                !value.Encode(m_writeBuffer + ChangeIdLength + start, static_cast<int>(length))) {
                Fail();
                return false;
            }
        }
        USHORT changeId = 0;
        if (!m_changeId || m_changeId->GetNewChangeId(1, &changeId) != S_OK) {
            Fail();
            return false;
        }
        // As the change-id object hands it out: written low byte first, the
        // station reads it high byte first.
        m_writeBuffer[0] = static_cast<BYTE>(changeId & 0xFF);
        // A change id of 0x1234 thus goes out as 0x34, 0x12.
        m_writeBuffer[1] = static_cast<BYTE>(changeId >> 8);
        kind = WriteParameterImage;
        signal = m_signal;
        return true;
    }
    if (m_kind != KindSignals)
        return false;
    const T_SIGNAL_WRITE* write = SignalWriteOf(m_formatCode);
    if (!write)
        return false;
    for (ULONG i = 0; i < m_pending.GetCount(); ++i) {
        CZV7ServiceBusValue value;
        if (!m_pending.GetAt(i, nullptr, &value))
            continue;
        bool encoded = false;
        if (write->atStart) {
            // One signal per telegram: the last pending value is the one sent.
            m_writeBuffer[0] = 0;
            m_writeBuffer[1] = 0;
            // Replaces whatever SetSignal gave. With a signalOffset of 0, number 5 is sent as
            // signal 5; entries with an offset count from their base instead.
            m_signal = static_cast<BYTE>(NumberOf(value.Record()) - write->signalOffset);
            encoded = value.EncodeAtStart(m_writeBuffer, static_cast<int>(write->encodeLength));
        } else {
            // All values go into the same block, so several signals change with one telegram and
            // the rest keep the state just read.
            encoded = value.Encode(m_writeBuffer, static_cast<int>(write->encodeLength));
        }
        if (!encoded) {
            Fail();
            return false;
        }
    }
    kind = write->writeKind;
    signal = m_signal;
    return true;
}

// Ends the job but keeps queued values, the restart flag and a confirmation. The raised generation
// keeps a Start that is inside the adapter from setting its old state again; a good read answer
// that comes later finds the job idle and changes no values.
bool CZV7ServiceBusStateMachine::Stop()
{
    CCriticalSectionLock lock(&m_lock);
    ++m_generation;
    StopLocked();
    return true;
}

// Expects m_lock to be held. It also clears m_failed, so Fail has to set that flag after calling
// it.
void CZV7ServiceBusStateMachine::StopLocked()
{
    m_state = E_SB_JOB_IDLE;
    m_repeat = false;
    m_failed = false;
}

// Goes further than Stop: queued values, signal and confirmation are dropped as well. The
// has-values flag stays as it is until the next Start sees the restart flag and clears it.
bool CZV7ServiceBusStateMachine::Reset()
{
    CCriticalSectionLock lock(&m_lock);
    ++m_generation;
    m_state = E_SB_JOB_IDLE;
    m_failed = false;
    m_restart = true;
    m_writeConfirmed = false;
    m_repeat = false;
    m_signal = 0;
    // An abandoned write must not ride along with the next one.
    m_pending.RemoveAll();
    return true;
}

void CZV7ServiceBusStateMachine::Fail()
{
    StopLocked();
    m_failed = true;
    m_restart = true;
    // Values of a failed write were never confirmed: the next write must
    // not carry them to the station.
    m_pending.RemoveAll();
}

bool CZV7ServiceBusStateMachine::IsRestart()
{
    CCriticalSectionLock lock(&m_lock);
    return m_restart;
}

void CZV7ServiceBusStateMachine::SetRestart(bool restart)
{
    CCriticalSectionLock lock(&m_lock);
    m_restart = restart;
}

bool CZV7ServiceBusStateMachine::HasValues()
{
    CCriticalSectionLock lock(&m_lock);
    return m_hasValues;
}

void CZV7ServiceBusStateMachine::SetHasValues(bool hasValues)
{
    CCriticalSectionLock lock(&m_lock);
    m_hasValues = hasValues;
}

bool CZV7ServiceBusStateMachine::HasFailed()
{
    CCriticalSectionLock lock(&m_lock);
    return m_failed;
}

// While the flag is set, Start begins nothing and QueueWrite takes nothing; clearing it after the
// report lets work go on.
void CZV7ServiceBusStateMachine::SetFailed(bool failed)
{
    CCriticalSectionLock lock(&m_lock);
    m_failed = failed;
}

E_SB_JOB_STATE CZV7ServiceBusStateMachine::GetState()
{
    CCriticalSectionLock lock(&m_lock);
    return m_state;
}

void CZV7ServiceBusStateMachine::SetState(E_SB_JOB_STATE state)
{
    CCriticalSectionLock lock(&m_lock);
    ++m_generation;
    m_state = state;
}

bool CZV7ServiceBusStateMachine::IsRepeat()
{
    CCriticalSectionLock lock(&m_lock);
    return m_repeat;
}

// On: a good read answer sends the next read, again and again, until the flag is cleared or the
// job stops or fails.
void CZV7ServiceBusStateMachine::SetRepeat(bool repeat)
{
    CCriticalSectionLock lock(&m_lock);
    m_repeat = repeat;
}

bool CZV7ServiceBusStateMachine::IsWriteConfirmed()
{
    CCriticalSectionLock lock(&m_lock);
    return m_writeConfirmed;
}

void CZV7ServiceBusStateMachine::SetWriteConfirmed(bool confirmed)
{
    CCriticalSectionLock lock(&m_lock);
    m_writeConfirmed = confirmed;
}

void CZV7ServiceBusStateMachine::SetSignal(BYTE signal)
{
    CCriticalSectionLock lock(&m_lock);
    m_signal = signal;
}

// True means the step is settled, not that the value was queued; false comes from the list
// refusing it or from an exception.
bool CZV7ServiceBusStateMachine::QueueWrite(const CZV7ServiceBusValue& value)
{
    CCriticalSectionLock lock(&m_lock);
    try {
        // A caller repeating its step while the write is on its way, or
        // just after the station confirmed it, has nothing new to queue: a
        // value queued now would never be sent, yet later be taken as written.
        if (m_state == E_SB_JOB_WRITING || (m_state == E_SB_JOB_IDLE && m_writeConfirmed))
            return true;
        // Nor while a failed write is still to be reported: its values were
        // dropped and must not come back with the caller's repeated step.
        if (m_failed)
            return true;
        return m_pending.Add(value.GetHandle(), value);
    } catch (...) {
        return false;
    }
}

void CZV7ServiceBusStateMachine::OnServicebusResponse(T_SB_JOB job)
{
    CCriticalSectionLock lock(&m_lock);
    ++m_generation;
    try {
        // Every answer that is not good ends the job: an error answer, no
        // answer at all, and a refused write alike.
        if (job.status != T_SB_JOB::StatusGood || (job.functionCode & CServicebusAdapter::ErrorBit) != 0 ||
            job.functionCode == AnswerStationStatus) {
            Fail();
            return;
        }
        if (job.functionCode == AnswerParameterImage || job.functionCode == AnswerModuleData)
            HandleReadAnswer(job);
        else if (job.functionCode >= AnswerWriteFirst && job.functionCode <= AnswerWriteLast)
            HandleWriteAnswer();

        if (m_state != E_SB_JOB_READING)
            return;
        if (!m_repeat) {
            StopLocked();
            return;
        }
        CServicebusAdapter* adapter = m_adapter;
        const unsigned long generation = ++m_generation;
        // Without a next read the state would stay at reading with no answer to come, so the job
        // fails.
        if (!adapter || (!SendRead(adapter) && m_generation == generation))
            Fail();
    } catch (...) {
    }
}

void CZV7ServiceBusStateMachine::HandleReadAnswer(T_SB_JOB& job)
{
    const ULONG count = job.telegram.count;
    const BYTE* data = job.telegram.data;
    if (m_kind == KindParameters) {
        if (m_state == E_SB_JOB_READING) {
            // Only received bytes are decoded: a 14-byte block that starts at 24 in a 30-byte
            // answer gives 6 bytes.
            ULONG start = 0;
            ULONG length = 0;
            // An image too short for the slot leaves its values as they were.
            if (ParameterBlock(m_slot, start, length) && start < count)
                DecodeInto(data + start, std::min(length, count - start));
            m_hasValues = true;
        } else if (m_state == E_SB_JOB_READ_FOR_WRITE) {
            const ULONG image = std::min<ULONG>(count, ParameterImageLength);
            // Cleared first, so that an answer shorter than the full image leaves zeros behind it.
            // The front is left free for the change id, which PrepareWrite fills in.
            std::memset(m_writeBuffer, 0, sizeof(m_writeBuffer));
            std::memcpy(m_writeBuffer + ChangeIdLength, data, image);
            m_writeLength = static_cast<LONG>(image + ChangeIdLength);
            m_state = E_SB_JOB_WRITE_READY;
        }
        return;
    }
    if (m_kind != KindSignals && m_kind != KindDiagnoses)
        return;
    const BYTE format = count > 0 ? data[0] : 0;
    if (m_state == E_SB_JOB_READING) {
        T_AREA area{};
        const bool found = m_kind == KindSignals ? SignalArea(format, count, area) : DiagnosisArea(format, job, area);
        if (found)
            DecodeInto(job.telegram.data + area.offset, area.length);
        m_hasValues = true;
        return;
    }
    if (m_state != E_SB_JOB_READ_FOR_WRITE)
        return;
    const T_SIGNAL_WRITE* write = m_kind == KindSignals && count > 0 ? SignalWriteOf(format) : nullptr;
    if (!write) {
        // Diagnoses, and modules whose outputs cannot be written.
        Fail();
        return;
    }
    m_formatCode = format;
    std::memset(m_writeBuffer, 0, sizeof(m_writeBuffer));
    // Starts from the outputs the module reports: format 0x12 copies two bytes from offset 9.
    // Per-signal formats copy none.
    std::memcpy(m_writeBuffer, data + write->copyFrom, write->copyCount);
    m_writeLength = write->writeLength;
    m_state = E_SB_JOB_WRITE_READY;
}

void CZV7ServiceBusStateMachine::DecodeInto(const BYTE* data, ULONG length)
{
    if (!m_values)
        return;
    for (ULONG i = 0; i < m_values->GetCount(); ++i) {
        LONG handle = 0;
        CZV7ServiceBusValue value;
        if (m_values->GetAt(i, &handle, &value) && value.Decode(data, static_cast<int>(length)))
            m_values->Set(handle, value);
    }
}

// The confirmed values become the pool's current ones without another read. A handle the pool does
// not know is skipped, and the write still counts as confirmed.
void CZV7ServiceBusStateMachine::HandleWriteAnswer()
{
    for (ULONG i = 0; m_values && i < m_pending.GetCount(); ++i) {
        LONG handle = 0;
        CZV7ServiceBusValue written;
        CZV7ServiceBusValue stored;
        if (!m_pending.GetAt(i, &handle, &written) || !m_values->Get(handle, &stored))
            continue;
        T_ZV7_VALUE record;
        written.GetRecord(&record);
        stored.SetRecord(record);
        m_values->Set(handle, stored);
    }
    m_pending.RemoveAll();
    m_writeConfirmed = true;
    StopLocked();
}

// The central block comes first and the slots follow at equal length, so slot 3 starts at
// CentralParameterLength + 2 * SlotParameterLength. A slot number beyond SlotCount leaves both
// outputs alone.
bool CZV7ServiceBusStateMachine::ParameterBlock(BYTE slot, ULONG& start, ULONG& length) const
{
    if (slot > SlotCount)
        return false;
    start = slot == 0 ? 0 : CentralParameterLength + SlotParameterLength * (slot - 1u);
    length = slot == 0 ? CentralParameterLength : SlotParameterLength;
    return true;
}

bool CZV7ServiceBusStateMachine::SignalArea(BYTE format, ULONG dataLength, T_AREA& area)
{
    struct T_USABLE {
        BYTE format;
        ULONG length;
    };
    // A length of 0 is a known format with nothing to decode. 0x7F and 0x8F have to be found here,
    // because the family rule further down would refuse member 15.
    static constexpr T_USABLE Usable[] = {
        {0x10, 7},  {0x11, 9},  {0x12, 15}, {0x20, 5},  {0x21, 7}, {0x30, 25}, {0x31, 41},
        {0x32, 57}, {0x40, 25}, {0x41, 41}, {0x42, 57}, {0x60, 9}, {0x61, 13}, {0x62, 21},
        {0x63, 29}, {0x64, 33}, {0x6F, 0},  {0x7F, 0},  {0x8F, 0},
    };
    // Byte 0 holds the format, so the area begins behind it. It reaches over the diagnosis bytes
    // as well: for 0x10 it covers bytes 1 to 7, with the module's diagnosis at 3.
    area.offset = 1;
    if (format == 0x00) {
        area.length = 7;
        return dataLength == 8;
    }
    if (format == 0x50) {
        if (dataLength != 22 && dataLength != 28 && dataLength != 30 && dataLength != 38)
            return false;
        area.length = dataLength - 1;
        return true;
    }
    for (const T_USABLE& entry : Usable) {
        if (entry.format == format) {
            area.length = entry.length;
            return true;
        }
    }
    // Families of three: 0x70-0x72 and 0x80-0x82 share one length, and so on.
    const BYTE family = format & 0xF0;
    // Format 0x84 has member 4 and so 43 bytes.
    const BYTE member = format & 0x0F;
    if (family != 0x70 && family != 0x80)
        return false;
    if (member <= 2)
        area.length = 27;
    else if (member <= 5)
        area.length = 43;
    else if (member <= 8)
        area.length = 59;
    else if (member == 9)
        area.length = 75;
    else
        return false;
    return true;
}

// Finds the diagnosis bytes for the level chosen at construction. The job is not const because one
// format has missing bytes filled in behind the received ones.
bool CZV7ServiceBusStateMachine::DiagnosisArea(BYTE format, T_SB_JOB& job, T_AREA& area) const
{
    // Module level: the module's diagnosis byte; signal level: the block of
    // signal diagnoses behind it.
    const bool signal = m_signalLevel;
    auto set = [&](ULONG moduleOffset, ULONG moduleLength, ULONG signalOffset, ULONG signalLength) {
        area = signal ? T_AREA{signalOffset, signalLength} : T_AREA{moduleOffset, moduleLength};
        return true;
    };
    const ULONG count = job.telegram.count;
    switch (format) {
    case 0x00: return signal ? false : set(3, 5, 0, 0);
    case 0x10: return set(3, 1, 4, 4);
    case 0x11: return set(5, 1, 6, 4);
    case 0x12: return set(11, 1, 12, 4);
    case 0x20: return set(3, 1, 4, 2);
    case 0x21: return set(5, 1, 6, 2);
    case 0x30:
    case 0x40: return set(17, 1, 18, 8);
    case 0x31:
    case 0x41: return set(33, 1, 34, 8);
    case 0x32:
    case 0x42: return set(49, 1, 50, 8);
    case 0x60: return set(5, 1, 6, 4);
    case 0x61: return set(9, 1, 10, 4);
    case 0x62: return set(17, 1, 18, 4);
    case 0x63: return set(25, 1, 26, 4);
    case 0x64: return set(29, 1, 30, 4);
    case 0x6F:
    case 0x7F:
    case 0x8F: return set(67, 0, 68, 0);
    case 0x50:
        // The short forms lack the last signal diagnoses: they read as none.
        if (count == 22 || count == 30) {
            if (signal)
                std::memset(job.telegram.data + count, 0, 8);
            return set(count - 1, 1, count, count + 8);
        }
        if (count == 28 || count == 38)
            return set(count == 28 ? 21 : 29, 1, count == 28 ? 22 : 30, count);
        return false;
    default: break;
    }
    const BYTE family = format & 0xF0;
    const BYTE member = format & 0x0F;
    if ((family != 0x70 && family != 0x80) || member > 9)
        return false;
    // For 0x71 the module's byte is 19 and the signals' are 20 to 27, the end of the 27 bytes
    // SignalArea gives.
    if (member <= 2)
        return set(19, 1, 20, 8);
    if (member <= 5)
        return set(35, 1, 36, 8);
    if (member <= 8)
        return set(51, 1, 52, 8);
    return set(67, 1, 68, 8);
}

// Null means the module's outputs cannot be written, and HandleReadAnswer then fails the job. The
// entries are static, so the pointer stays valid after the call.
const CZV7ServiceBusStateMachine::T_SIGNAL_WRITE* CZV7ServiceBusStateMachine::SignalWriteOf(BYTE format)
{
    // Block entries send the outputs in one telegram, built on the bytes just read: 0x61 takes
    // four from offset 5.
    static constexpr T_SIGNAL_WRITE Block12{2, 9, 2, false, 2, 0, WriteModuleBlock};
    static constexpr T_SIGNAL_WRITE Block20{2, 1, 2, false, 2, 0, WriteModuleBlock};
    static constexpr T_SIGNAL_WRITE Block21{2, 3, 2, false, 2, 0, WriteModuleBlock};
    static constexpr T_SIGNAL_WRITE Block61{4, 5, 4, false, 4, 0, WriteModuleBlock};
    static constexpr T_SIGNAL_WRITE Block62{8, 9, 8, false, 8, 0, WriteModuleBlock};
    static constexpr T_SIGNAL_WRITE Block63{8, 17, 8, false, 8, 0, WriteModuleBlock};
    static constexpr T_SIGNAL_WRITE Block64{8, 21, 8, false, 8, 0, WriteModuleBlock};
    static constexpr T_SIGNAL_WRITE Signal{2, 0, 0, true, 2, 0, WriteSignal};
    static constexpr T_SIGNAL_WRITE SignalFrom8{2, 0, 0, true, 2, SignalNumberBase, WriteSignal};
    // Lengths the adapter never takes: the write is refused there.
    static constexpr T_SIGNAL_WRITE Bit6F{0, 0, 0, true, 1, 0, WriteModuleBlock};
    static constexpr T_SIGNAL_WRITE Bit7F{0, 0, 0, true, 1, 0, WriteSignal};
    switch (format) {
    case 0x12: return &Block12;
    case 0x20: return &Block20;
    case 0x21: return &Block21;
    case 0x61: return &Block61;
    case 0x62: return &Block62;
    case 0x63: return &Block63;
    case 0x64: return &Block64;
    case 0x6F: return &Bit6F;
    case 0x7F:
    case 0x8F: return &Bit7F;
    default: break;
    }
    // Formats in neither list, such as 0x70, 0x74 or 0x80, give null and cannot be written.
    if (IsOneOf(format, {0x40, 0x41, 0x42, 0x71, 0x72, 0x75, 0x78, 0x81, 0x82, 0x85, 0x88}))
        return &Signal;
    if (IsOneOf(format, {0x73, 0x76, 0x79, 0x83, 0x86, 0x89}))
        return &SignalFrom8;
    return nullptr;
}
