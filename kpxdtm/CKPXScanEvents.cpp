/*
 * Turns a channel scan into one read on the service bus, and the read's answer into a scan
 * document and progress calls to the frame. ScanRequest stores the invoke id and channel and
 * starts the read; OnServicebusResponse copies both under the lock, has DescribeModule fill the
 * result and sends it through Report. CancelScan ends the running scan early and counts the answer
 * still outstanding, so that OnServicebusResponse can skip it. Progress and Report swallow their
 * own failures, so a frame that lacks an interface does not keep a scan from being finished.
 */
#include "kpxdtm/CKPXScanEvents.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/helperclass/IDtmFrameProperties.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CLanguageResources.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/fdt/IFrameScanEvents.h"
#include "platform/fdt/ProfibusManufacturer.h"
#include "servicebus/CServicebusAdapter.h"
#include "servicebus/CZV7ServiceBusIMConverter.h"

#include <cwchar>
#include <memory>
#include <vector>

namespace {

// The answer's function code must equal this, next to a good job status, or the scan is reported
// as an error.
constexpr LONG FunctionIdentification = 2;
// Records of the two central-module positions ahead of the slots.
constexpr unsigned int CentralRecords = 2;

// What every scan result says, found or not.
T_SCAN_MODULE_INFO EmptyModule(LONG channel)
{
    T_SCAN_MODULE_INFO module;
    // Addresses count from 1 while channels count from 0: channel 0 gives 1 and channel 15 gives
    // 16.
    module.slaveAddress = static_cast<WORD>(channel + 1);
    module.identNumber = 0;
    module.manufacturerId = ZV7_PROFIBUS_MANUFACTURER_ID;
    module.orderId = L"";
    module.hardwareRevision = L"";
    module.softwareRevision = L"";
    module.profileId = 1;
    module.profileSpecificType = 0;
    module.serialNumber = L"";
    module.imVersion = 1.0f;
    module.tagFunction = L"";
    module.tagLocation = L"";
    module.imSupported = 0;
    return module;
}

}  // namespace

CKPXScanEvents::CKPXScanEvents(IDtmFrameProperties* properties, FDTXMLMsg* document, CServicebusAdapter* adapter,
                               CBrenkHWDBProxy* const* database, CLanguageResources* language)
    : m_properties(properties), m_document(document), m_adapter(adapter), m_database(database), m_language(language)
{
}

CKPXScanEvents::~CKPXScanEvents() = default;

HRESULT CKPXScanEvents::ScanRequest(BSTR invokeId, BSTR, LONG channel, VARIANT_BOOL* started)
{
    if (started)
        *started = VARIANT_FALSE;
    try {
        CCriticalSectionLock lock(&m_lock);
        if (m_running)
            return E_FAIL;
        CGUID scanId;
        // Parsed before the state changes, so a malformed id leaves the object free for the next
        // request.
        if (!invokeId || FAILED(scanId.FromString(CComBSTR(invokeId))))
            return E_FAIL;
        m_running = 1;
        m_invokeId = scanId;
        m_channel = channel;
        // The lock stays held over the read and the first progress: the
        // answer, on the service bus's thread, waits for both, so the
        // frame sees the progress in order. The queue hands answers on
        // without a lock of its own.
        m_readPending = true;
        // On a refused read both flags are taken back; left set, m_running would make later
        // requests fail.
        if (!m_adapter || !m_adapter->Read(this, ReadIdentification)) {
            m_running = 0;
            m_readPending = false;
            return E_FAIL;
        }
        Progress(channel, 25, true);
        if (started)
            *started = VARIANT_TRUE;
        return S_OK;
    } catch (...) {
        // The try block's lock was released when its scope unwound, so it is taken anew here.
        CCriticalSectionLock lock(&m_lock);
        m_running = 0;
        return E_FAIL;
    }
}

HRESULT CKPXScanEvents::CancelScan(BSTR invokeId, VARIANT_BOOL* cancelled)
{
    try {
        LONG channel = 0;
        bool match = false;
        {
            CCriticalSectionLock lock(&m_lock);
            channel = m_channel;
            CGUID id;
            // A scan that has already finished no longer matches, even with the right id, because
            // m_running is 0 by then.
            match = m_running && invokeId && SUCCEEDED(id.FromString(CComBSTR(invokeId))) && id == m_invokeId;
            if (match) {
                m_running = 0;
                // The read is not withdrawn: its answer is still to come
                // and belongs to no scan.
                if (m_readPending) {
                    m_readPending = false;
                    ++m_staleAnswers;
                }
            }
        }
        // Sent whether or not the id matched, for the channel of the latest scan, or channel 0
        // before the first.
        Progress(channel, 100, false);
        if (cancelled)
            *cancelled = match ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

void CKPXScanEvents::OnServicebusResponse(T_SB_JOB job)
{
    try {
        CGUID scanId;
        LONG channel = 0;
        {
            CCriticalSectionLock lock(&m_lock);
            // Answers are told apart by count alone, which relies on their coming in the order of
            // the reads. Cancelling scan A and starting B leaves the count at 1: the first answer
            // lowers it to 0 and is dropped, the second is taken for B. m_readPending stays
            // untouched on this path, since it speaks of B's read.
            if (m_staleAnswers > 0) {
                --m_staleAnswers;
                return;
            }
            m_readPending = false;
            if (!m_running)
                return;
            // Copies, because a cancel and a new request may replace both members while the frame
            // is called without the lock.
            scanId = m_invokeId;
            channel = m_channel;
        }
        if (job.status != T_SB_JOB::StatusGood || job.functionCode != FunctionIdentification) {
            if (m_language)
                m_language->sendOnErrorMessage(KPX_TEXT_SCAN_FAILED);
            Progress(channel, 100, false);
            Report(scanId, ResultError, EmptyModule(channel));
        } else {
            Progress(channel, 50, true);
            Progress(channel, 100, true);
            T_SCAN_MODULE_INFO module;
            // The factory's pointer is followed at each answer, so a database client set after
            // construction is picked up.
            CBrenkHWDBProxy* database = m_database ? *m_database : nullptr;
            const LONG state =
                DescribeModule(job.telegram.data, job.telegram.count, channel, database, GetLanguage(), module);
            Report(scanId, state, module);
            Progress(channel, 100, false);
        }
        CCriticalSectionLock lock(&m_lock);
        // Cleared only for the scan this answer belonged to: if that was cancelled during the
        // report and another started, m_running speaks of the new one.
        if (m_running && m_invokeId == scanId)
            m_running = 0;
    } catch (...) {
        CCriticalSectionLock lock(&m_lock);
        m_running = 0;
    }
}

// Fills module as far as the list allows, even for an error: the empty defaults first, then the
// record's revisions and serial number, and last the ident number from the database.
LONG CKPXScanEvents::DescribeModule(const BYTE* list, unsigned int length, LONG channel, CBrenkHWDBProxy* database,
                                    LONG language, T_SCAN_MODULE_INFO& module)
{
    module = EmptyModule(channel);
    const unsigned int head = CentralRecords * CZV7ServiceBusIMConverter::RecordLength;
    // The comparison keeps the unsigned subtraction from wrapping on a short list. A list five
    // records long leaves three slots, so channels 0 to 2 are accepted; a partial record at the
    // end is not counted.
    const unsigned int slots = length < head ? 0 : (length - head) / CZV7ServiceBusIMConverter::RecordLength;
    if (!list || channel < 0 || channel > static_cast<LONG>(HighestChannel) ||
        static_cast<unsigned int>(channel) >= slots)
        return ResultError;
    // Channel 0 is the third record, index 2. The converter takes this index together with the
    // whole list, not the record's own address.
    const unsigned int index = static_cast<unsigned int>(channel) + CentralRecords;
    const BYTE* record = list + index * CZV7ServiceBusIMConverter::RecordLength;
    const CZV7ServiceBusIMConverter converter;
    converter.FormatHardwareRevision(module.hardwareRevision, index, list);
    converter.FormatSoftwareRevision(module.softwareRevision, index, list);
    converter.FormatSerialNumber(module.serialNumber, index, list);
    // A class byte without its high nibble: no module identifies itself.
    if ((record[0] >> 4) == 0 || !database)
        return ResultError;
    T_ZV7_MODULINFO found;
    if (!database->getModulInformationByHardwareID(record[1], static_cast<E_IF_BRENK_LANGUAGE_INDEX>(language), &found))
        return ResultError;
    // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
    module.identNumber = static_cast<WORD>(found.uModulID & 0xFFFF);
    return ResultFinal;
}

void CKPXScanEvents::Report(const CGUID& invokeId, LONG resultState, const T_SCAN_MODULE_INFO& module)
{
    // Exceptions end here, so that the caller still sends its last progress and releases the scan.
    try {
        CComBSTR document;
        // A document that does not validate still goes out: the frame judges it.
        if (m_document)
            m_document->CreateProfibusScanIdent(CComBSTR(BusCategory), resultState, module, document);
        if (document.Length() == 0 || !m_properties)
            return;
        CComPtr<IFrameContainer> container = m_properties->GetContainer();
        CComPtr<IFrameScanEvents> events;
        if (!container || FAILED(container->QueryInterface(IID_IFrameScanEvents, reinterpret_cast<void**>(&events))) ||
            !events)
            return;
        CComBSTR scanId = invokeId.GetString();
        events->OnScanResponse(scanId, document);
    } catch (...) {
    }
}

void CKPXScanEvents::Progress(LONG channel, SHORT percent, bool show)
{
    try {
        CComBSTR format;
        if (!m_language || !m_properties || !m_language->LoadText(KPX_TEXT_SCAN_PROGRESS, std::addressof(format)))
            return;
        // One more than the longest title, for the terminator. A text that does not fit makes
        // swprintf return a negative value, and no progress is sent.
        std::vector<wchar_t> title(TitleLength + 1, L'\0');
        if (std::swprintf(title.data(), title.size(), format.m_str, static_cast<int>(channel + 1)) < 0)
            return;
        CComPtr<IFrameContainer> container = m_properties->GetContainer();
        CComPtr<IFrameEvents> events;
        if (!container || FAILED(container->QueryInterface(IID_IFrameEvents, reinterpret_cast<void**>(&events))) ||
            !events)
            return;
        CComBSTR systemTag = m_properties->GetSystemTag();
        CComBSTR text(title.data());
        // -1 and 0 are the VARIANT_BOOL values for true and false.
        events->OnProgress(systemTag, text, percent, show ? SHORT{-1} : SHORT{0});
    } catch (...) {
    }
}

LONG CKPXScanEvents::GetLanguage() const
{
    return m_language ? m_language->GetLanguage() : ILanguageResources::English;
}
