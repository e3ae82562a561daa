/*
 * Requests are sorted by index: those for other indexes pass straight to the attached transport on
 * the caller's thread, while index 255 is answered here from the manufacturer id and order number.
 * A matching Write sets m_identCalled, the next index-255 Read uses it up, and Connect clears it.
 * Local answers and refusals are queued as closures under m_lock, and the delivery thread runs
 * them in order on the attached receiver. Attach has to come before the first request, and Stop
 * ends the thread.
 */
#include "frame/channel/CIdentSplitter.h"

#include <cwchar>

namespace zv7::frame {

namespace {

// communicationError "notSupportedFeature": the record is not there.
constexpr LONG kNotSupported = 9;

std::wstring HexText(const std::vector<std::uint8_t>& bytes)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

// A null BSTR counts as length 0 and fails. The text must be exactly the eight hex digits, in
// either case: "0800fde8" matches, "0800FDE800" does not.
bool IsIdentCall(BSTR data)
{
    const unsigned int length = data ? ::SysStringLen(data) : 0;
    if (length != 8)
        return false;
    std::wstring text(data, length);
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text == L"0800FDE8";
}

}  // namespace

CIdentSplitter::CIdentSplitter(std::uint16_t manufacturerId, std::string orderNumber)
    : m_manufacturerId(manufacturerId), m_orderNumber(std::move(orderNumber))
{
    m_delivery = std::thread([this] { DeliveryLoop(); });
}

CIdentSplitter::~CIdentSplitter()
{
    Stop();
}

void CIdentSplitter::Attach(IDPV1CommunicationEvent* events, IDPV1Communication* transport)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_events = events;
    m_transport = transport;
}

// The lock is let go before the join, because the loop needs it to see m_stop. A second call finds
// nothing to join, so the destructor can follow an explicit Stop; a call from inside an answer
// would make the thread join itself.
void CIdentSplitter::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
        m_answers.clear();
    }
    m_wake.notify_all();
    if (m_delivery.joinable())
        m_delivery.join();
}

// Bytes 0-3 repeat the call, 14-15 hold the manufacturer id high byte first (0x1234 gives 12 34),
// and 16-35 the order number, padded with spaces or cut at 20. The rest stays zero.
std::vector<std::uint8_t> CIdentSplitter::IdentRecord(std::uint16_t manufacturerId, const std::string& orderNumber)
{
    std::vector<std::uint8_t> record(IdentLength, 0);
    for (std::size_t i = 0; i < sizeof(IdentCall); ++i)
        record[i] = IdentCall[i];
    record[14] = static_cast<std::uint8_t>(manufacturerId >> 8);
    record[15] = static_cast<std::uint8_t>(manufacturerId & 0xFF);
    for (std::size_t i = 0; i < OrderNumberLength; ++i)
        record[16 + i] = i < orderNumber.size() ? static_cast<std::uint8_t>(orderNumber[i]) : ' ';
    return record;
}

bool CIdentSplitter::Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM networkAddress)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_identCalled = false;
    }
    return m_transport && m_transport->Connect(invokeId, api, busAddress, networkAddress);
}

bool CIdentSplitter::Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference)
{
    return m_transport && m_transport->Disconnect(invokeId, api, busAddress, communicationReference);
}

bool CIdentSplitter::Abort(CGUID communicationReference)
{
    return m_transport && m_transport->Abort(communicationReference);
}

bool CIdentSplitter::Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data)
{
    if (index != IdentIndex)
        return m_transport && m_transport->Write(invokeId, communicationReference, slot, index, data);
    bool served = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Assigned rather than only set, so a different write to index 255 also cancels an earlier
        // identity call.
        m_identCalled = slot == 0 && !m_orderNumber.empty() && IsIdentCall(data);
        served = m_identCalled;
    }
    if (!served) {
        // The request still counts as accepted; its error follows later as an answer.
        Refuse(invokeId);
        return true;
    }
    Post([invokeId, communicationReference, slot, index](IDPV1CommunicationEvent& events) {
        events.OnWriteResponse(invokeId, DPV1_RESPONSE_WRITE, communicationReference, slot, index, 0);
    });
    return true;
}

bool CIdentSplitter::Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index)
{
    if (index != IdentIndex)
        return m_transport && m_transport->Read(invokeId, communicationReference, slot, index);
    bool served = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        served = slot == 0 && m_identCalled;
        // Used up even when this read is refused, so a further read needs a new write first.
        m_identCalled = false;
    }
    if (!served) {
        Refuse(invokeId);
        return true;
    }
    const std::wstring record = HexText(IdentRecord(m_manufacturerId, m_orderNumber));
    Post([invokeId, communicationReference, slot, index, record](IDPV1CommunicationEvent& events) {
        CComBSTR data(record.c_str());
        events.OnReadResponse(invokeId, DPV1_RESPONSE_READ, communicationReference, slot, index, 0, data);
    });
    return true;
}

void CIdentSplitter::Refuse(const CGUID& invokeId)
{
    Post([invokeId](IDPV1CommunicationEvent& events) {
        events.OnTransactionError(
            invokeId, CommunicationErrorElement(kNotSupported, L"", L"000000", L"no identification record"));
    });
}

void CIdentSplitter::Post(std::function<void(IDPV1CommunicationEvent&)> answer)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stop)
            return;
        m_answers.push_back(std::move(answer));
    }
    m_wake.notify_all();
}

void CIdentSplitter::DeliveryLoop()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_stop || !m_answers.empty(); });
        if (m_stop)
            return;
        auto answer = std::move(m_answers.front());
        m_answers.pop_front();
        IDPV1CommunicationEvent* events = m_events;
        // The receiver may send a new request from within the answer, and that takes m_lock again;
        // holding it here would deadlock.
        guard.unlock();
        if (events)
            answer(*events);
        guard.lock();
    }
}

}  // namespace zv7::frame
