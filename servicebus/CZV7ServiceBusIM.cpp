/*
 * Builds the station's identification list from two chained reads and hands it out entry by entry.
 * GetIMData starts the first read and answers pending; OnServicebusResponse decodes the
 * identification list, asks for the order numbers at once and completes the list when they arrive.
 * If only the second read fails, the list is still delivered. m_ready tells GetIMData that a
 * complete list is held, and it is cleared when the list has been used up, so that the next call
 * reads the station again. The job, the entries and these marks are shared under m_lock.
 */
#include "servicebus/CZV7ServiceBusIM.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CLanguageResources.h"
#include "platform/win/CodePage.h"
#include "servicebus/CServicebusAdapter.h"

#include <algorithm>
#include <string>

namespace {

// Codes carried by the answers, which differ from the adapter's read kinds: the order numbers are
// asked for with ReadOrderNumbers, 8, and come back as 7.
constexpr LONG FunctionIdentification = 2;
constexpr LONG FunctionOrderNumbers = 7;
// Records of the two central-module positions ahead of the slots.
constexpr unsigned int CentralRecords = 2;

void SetOrMissing(CComBSTR& text, const CComBSTR& value)
{
    text = value.Length() == 0 ? CComBSTR(CZV7ServiceBusIM::Missing) : value;
}

}  // namespace

CZV7ServiceBusIM::CZV7ServiceBusIM(const LONG* ownPosition, CBrenkHWDBProxy* database, CLanguageResources* language)
    : m_ownPosition(ownPosition), m_database(database), m_language(language)
{
}

CZV7ServiceBusIM::~CZV7ServiceBusIM() = default;

void CZV7ServiceBusIM::SetAdapter(CServicebusAdapter* adapter)
{
    CCriticalSectionLock lock(&m_lock);
    m_adapter = adapter;
}

bool CZV7ServiceBusIM::GetIMData(bool first, T_IM_LIST_ENTRY* entry, LONG* status)
{
    LONG result = StatusFailed;
    try {
        CCriticalSectionLock lock(&m_lock);
        const LONG position = m_ownPosition ? *m_ownPosition : 0;
        if (m_job.TakeFailure()) {
        } else if (m_ready && position != 0) {
            // An I/O module's DTM: the entry of its own slot, under its slot number.
            if (position > 0 && position <= static_cast<LONG>(ZV7_IM_ENTRY_COUNT - CentralRecords)) {
                // The two central records come first, so slot 1 is entry 2 and slot 3 is entry 4.
                // The index is changed from list position to slot number in the caller's copy
                // only; the stored entry keeps its own.
                if (entry) {
                    *entry = m_entries[position + 1];
                    entry->index = position;
                }
                result = StatusDelivered;
            }
            // One call uses up the whole list here, also when the position is out of range and the
            // call fails; the next call starts a new read.
            m_ready = 0;
        } else if (m_ready) {
            if (first)
                m_cursor = 0;
            if (entry)
                *entry = m_entries[m_cursor];
            result = StatusDelivered;
            // After entry 17 the list counts as used up. The end has no status of its own: the
            // next call starts a new read and answers pending, so a caller that wants one pass has
            // to stop after 18 entries.
            if (++m_cursor >= ZV7_IM_ENTRY_COUNT) {
                m_cursor = 0;
                m_ready = 0;
            }
        } else if (m_job.state == T_SB_READ_JOB::IDLE) {
            if (StartRead()) {
                m_ready = 0;
                m_cursor = 0;
                result = StatusPending;
            } else {
                // The failure is returned by this very call, so the job is set back to idle and
                // the next call may start a read again.
                m_job.state = T_SB_READ_JOB::IDLE;
            }
        } else {
            result = StatusPending;
        }
    } catch (...) {
        result = StatusFailed;
    }
    if (status)
        *status = result;
    return true;
}

// Looks at an entry without using it up: the cursor and m_ready stay as they are, and no read is
// started.
bool CZV7ServiceBusIM::GetEntry(unsigned int index, T_IM_LIST_ENTRY* entry)
{
    if (index >= ZV7_IM_ENTRY_COUNT || !entry)
        return false;
    CCriticalSectionLock lock(&m_lock);
    *entry = m_entries[index];
    return true;
}

bool CZV7ServiceBusIM::StartRead()
{
    if (!m_adapter)
        return false;
    if (m_job.Start(m_adapter, this, ReadIdentification))
        return true;
    Reset();
    return false;
}

void CZV7ServiceBusIM::Reset()
{
    m_ready = 0;
    m_job.Fail();
}

// Common end of the good and the degraded path: order numbers decoded, their read failed, or their
// read refused. Setting the job idle lets GetIMData start a new read once this list is used up.
void CZV7ServiceBusIM::ListReady()
{
    m_waitingForOrderNumbers = 0;
    m_ready = 1;
    m_job.state = T_SB_READ_JOB::IDLE;
}

void CZV7ServiceBusIM::OnServicebusResponse(T_SB_JOB job)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        if (job.status != T_SB_JOB::StatusGood) {
            // Without order numbers the list still goes out, with the
            // database's type numbers in their place.
            if (m_waitingForOrderNumbers)
                ListReady();
            else
                Reset();
            return;
        }
        if (job.functionCode == FunctionIdentification) {
            DecodeIdentificationList(job);
            // Set before the second read is asked for, because a failed answer from now on means
            // missing order numbers and no longer a missing list. The read goes to the adapter
            // directly and leaves the job's state alone, so GetIMData goes on answering pending
            // until both answers are in.
            m_waitingForOrderNumbers = 1;
            if (m_adapter && m_adapter->Read(this, ReadOrderNumbers))
                return;
            Reset();
            ListReady();
            return;
        }
        if (job.functionCode == FunctionOrderNumbers) {
            DecodeOrderNumbers(job);
            ListReady();
            return;
        }
        Reset();
        m_job.state = T_SB_READ_JOB::IDLE;
    } catch (...) {
    }
}

void CZV7ServiceBusIM::DecodeIdentificationList(const T_SB_JOB& job)
{
    const unsigned int length = job.telegram.count;
    const BYTE* list = job.telegram.data;
    // The length is compared first because the unsigned subtraction would wrap for an answer
    // shorter than the two central records. An answer of five records gives 3 slots, and the
    // entries from index 5 on are then treated as empty.
    const unsigned int slots = length < CentralRecords * CZV7ServiceBusIMConverter::RecordLength
                                   ? 0
                                   : (length - CentralRecords * CZV7ServiceBusIMConverter::RecordLength) /
                                         CZV7ServiceBusIMConverter::RecordLength;
    const auto language =
        static_cast<E_IF_BRENK_LANGUAGE_INDEX>(m_language ? m_language->GetLanguage() : ILanguageResources::English);
    const CZV7ServiceBusIMConverter converter;
    for (unsigned int i = 0; i < ZV7_IM_ENTRY_COUNT; ++i) {
        T_IM_LIST_ENTRY& entry = m_entries[i];
        const BYTE* record = list + i * CZV7ServiceBusIMConverter::RecordLength;
        // Set for empty positions too, so the list keeps its 18 entries and the index of an entry
        // does not depend on which slots are occupied.
        entry.valid = 1;
        entry.index = static_cast<LONG>(i);
        entry.classByte = record[0];
        entry.hardwareId = record[1];
        bool empty = false;
        // The two kinds of record show an empty position differently: a central one by a zero
        // class byte with a hardware id of 0 or 0xFF, a slot by a zero upper half of its class
        // byte, so 0x0F is empty and 0x10 is not.
        if (i < CentralRecords)
            // A central record the answer does not hold is empty as well.
            empty = (record[0] == 0 && (record[1] == 0 || record[1] == 0xFF)) ||
                    length < (i + 1) * CZV7ServiceBusIMConverter::RecordLength;
        else
            empty = i > slots + 1 || (record[0] >> 4) == 0;
        if (empty) {
            entry.orderNumber = Missing;
            entry.serialNumber = Missing;
            entry.softwareRevision = Missing;
            entry.hardwareRevision = Missing;
            continue;
        }
        T_ZV7_MODULINFO module;
        // The type number is provisional: DecodeOrderNumbers overwrites it for each record the
        // station sends, and entries behind the end of that list keep it.
        if (m_database && m_database->getModulInformationByHardwareID(record[1], language, &module))
            SetOrMissing(entry.orderNumber, module.sTypNumber);
        else
            entry.orderNumber = Missing;
        CComBSTR text;
        converter.FormatSerialNumber(text, i, list);
        SetOrMissing(entry.serialNumber, text);
        converter.FormatSoftwareRevision(text, i, list);
        SetOrMissing(entry.softwareRevision, text);
        converter.FormatHardwareRevision(text, i, list);
        SetOrMissing(entry.hardwareRevision, text);
    }
}

void CZV7ServiceBusIM::DecodeOrderNumbers(const T_SB_JOB& job)
{
    const unsigned int length = job.telegram.count;
    for (unsigned int i = 0; i < ZV7_IM_ENTRY_COUNT; ++i) {
        // The list ends at its end marker, or where the answer ends.
        if (length < (i + 1) * OrderNumberLength)
            break;
        const BYTE* record = job.telegram.data + i * OrderNumberLength;
        if (record[0] == OrderNumberListEnd)
            break;
        if (std::all_of(record, record + OrderNumberLength, [](BYTE b) { return b == ' '; })) {
            m_entries[i].orderNumber = Missing;
            continue;
        }
        // A text may fill all 13 bytes without a NUL; the search then stops at the record's end,
        // so the next record's bytes are not drawn in.
        const BYTE* end = std::find(record, record + OrderNumberLength, BYTE{0});
        // A text ended at once by a NUL is no order number either.
        SetOrMissing(m_entries[i].orderNumber,
                     CComBSTR(zv7::win::AnsiToWide(std::string_view(reinterpret_cast<const char*>(record),
                                                                    static_cast<std::size_t>(end - record)))));
    }
    m_ready = 1;
}
