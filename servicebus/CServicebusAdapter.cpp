#include "servicebus/CServicebusAdapter.h"

#include "common/helperclass/CBSTRConverter.h"
#include "servicebus/CServicebusRequestQueue.h"

#include <atomic>
#include <cstring>

namespace {

// Control bytes and codes of the telegrams the adapter builds.
constexpr BYTE ControlRead = 0x00;
constexpr BYTE ControlReadModule = 0x40;
constexpr BYTE ControlWrite = 0x08;
constexpr BYTE ControlWriteModule = 0x48;
constexpr BYTE ControlWriteSignal = 0x68;
constexpr BYTE CodeWriteParameters = 0x11;
constexpr BYTE CodeWriteDownload = 0x10;
constexpr BYTE CodeReadModule = 0x05;
constexpr BYTE CodeWriteModule = 0x12;

// The function codes of the reads, by read kind; 0 where the kind does not
// exist. The module read (kind 4) is the one three-byte read telegram.
constexpr BYTE ReadCodes[] = {0x04, 0x01, 0x02, 0x03, CodeReadModule, 0, 0, 0x06, 0x07};
constexpr unsigned int ReadKindModule = 4;

bool IsOneOf(BYTE length, std::initializer_list<BYTE> allowed)
{
    for (BYTE value : allowed)
        if (value == length)
            return true;
    return false;
}

}  // namespace

CServicebusAdapter::CServicebusAdapter(const BYTE* moduleAddress, CServicebusRequestQueue* queue, LONG* linkState)
    : m_queue(queue), m_moduleAddress(moduleAddress), m_linkState(linkState)
{
}

CServicebusAdapter::~CServicebusAdapter()
{
    m_sinks.RemoveAll();
}

BYTE CServicebusAdapter::GetModuleAddress() const
{
    return m_moduleAddress ? *m_moduleAddress : 0;
}

BYTE CServicebusAdapter::ReadFunctionCode(unsigned int kind)
{
    return kind < std::size(ReadCodes) ? ReadCodes[kind] : 0;
}

bool CServicebusAdapter::Read(IServicebusAdapterResponse* sink, unsigned int kind)
{
    try {
        const BYTE code = ReadFunctionCode(kind);
        if (code == 0)
            return false;
        if (kind == ReadKindModule) {
            const BYTE telegram[] = {ControlReadModule, GetModuleAddress(), code};
            return Submit(sink, sizeof(telegram), telegram);
        }
        const BYTE telegram[] = {ControlRead, code};
        return Submit(sink, sizeof(telegram), telegram);
    } catch (...) {
        return false;
    }
}

bool CServicebusAdapter::Write(IServicebusAdapterResponse* sink, unsigned int kind, BYTE length, const BYTE* data,
                               BYTE signal)
{
    try {
        if (length > 0 && !data)
            return false;
        BYTE telegram[MaxTelegramLength];
        unsigned int head = 0;
        switch (kind) {
        case 0:
        case 3:
            telegram[head++] = ControlWrite;
            telegram[head++] = kind == 0 ? CodeWriteParameters : CodeWriteDownload;
            break;
        case 5:
            if (!IsOneOf(length, {2, 4, 8}))
                return false;
            telegram[head++] = ControlWriteModule;
            telegram[head++] = GetModuleAddress();
            telegram[head++] = CodeWriteModule;
            break;
        case 6:
            if (!IsOneOf(length, {2, 4, 8, 16}))
                return false;
            telegram[head++] = ControlWriteSignal;
            telegram[head++] = GetModuleAddress();
            telegram[head++] = signal;
            telegram[head++] = CodeWriteModule;
            break;
        default: return false;
        }
        telegram[head++] = length;
        // Counted wide: a long write must be refused, not wrap to a short telegram.
        const unsigned int total = head + length;
        if (total > MaxTelegramLength)
            return false;
        if (length > 0)
            std::memcpy(telegram + head, data, length);
        return Submit(sink, total, telegram);
    } catch (...) {
        return false;
    }
}

bool CServicebusAdapter::Submit(IServicebusAdapterResponse* sink, unsigned int length, const BYTE* telegram)
{
    if (!m_queue || length > MaxTelegramLength)
        return false;
    CComBSTR text;
    if (!CBSTRConverter().ByteArrayToBSTR(telegram, static_cast<BYTE>(length), text))
        return false;
    CGUID requestId;
    if (requestId.IsNull() || !m_sinks.Add(requestId, sink))
        return false;
    try {
        if (m_queue->Enqueue(requestId, this, text))
            return true;
    } catch (...) {
    }
    // No answer will come for a refused request.
    m_sinks.Remove(requestId);
    return false;
}

void CServicebusAdapter::OnResponse(CGUID requestId, T_SB_TELEGRAM answer)
{
    IServicebusAdapterResponse* sink = nullptr;
    // Get and Remove: of two answers under the same id only the one whose
    // Remove succeeds goes on.
    if (!m_sinks.Get(requestId, sink) || !m_sinks.Remove(requestId))
        return;
    T_SB_JOB job;
    DecodeResponse(answer, job);
    // Updated before the sink runs, so that a sink asking its owner about
    // the link already sees what this answer says.
    if (m_linkState)
        std::atomic_ref<LONG>(*m_linkState).store(answer.count != 0 ? LinkGood : LinkNoAnswer);
    if (sink) {
        try {
            sink->OnServicebusResponse(job);
        } catch (...) {
        }
    }
}

void CServicebusAdapter::DecodeResponse(const T_SB_TELEGRAM& answer, T_SB_JOB& result)
{
    result.status = T_SB_JOB::StatusNoAnswer;
    result.functionCode = 0;
    result.telegram.count = 0;
    const unsigned int count = answer.count;
    const BYTE* bytes = answer.data;
    // A count beyond the record (possible in a relayed record) is no answer.
    if (count > T_SB_TELEGRAM::DataCapacity)
        return;
    if (count >= 3) {
        result.functionCode = bytes[1] & (0xFF ^ ErrorBit);
        if (bytes[1] & ErrorBit) {
            // An error answer without its error code byte is no usable answer.
            if (count >= 4)
                result.status = bytes[3];
        } else if (count == bytes[2] + 3u) {
            result.status = T_SB_JOB::StatusGood;
            result.telegram.count = bytes[2];
            std::memcpy(result.telegram.data, bytes + 3, bytes[2]);
        }
    } else if (count == 1 && bytes[0] == Acknowledgement) {
        result.functionCode = AcknowledgementFunctionCode;
        result.status = T_SB_JOB::StatusGood;
    }
}
