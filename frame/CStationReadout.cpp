/*
 * Turns the asynchronous station link into reads the caller can wait for. A read goes through the
 * adapter to the queue and from there to the transport; the transport's events return through the
 * forwarder to the queue, and the answer wakes the thread blocked in Read. The constructor ties
 * this ring together and opens the queue last, while the destructor closes the queue before it
 * takes anything apart. ReadAll sends its reads strictly one after the other and prints a line for
 * each, good or not.
 */
#include "frame/CStationReadout.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <ostream>

#include "kpxdtm/CDPV1ClientSocket.h"
#include "servicebus/CServicebusAdapter.h"
#include "servicebus/CServicebusRequestQueue.h"
#include "servicebus/IServicebusAdapterResponse.h"

// The transport reports to the queue and the queue sends through the
// transport: the forwarder lets both be built, each with the other's address.
class CStationReadout::CEventForwarder final : public IDPV1CommunicationEvent {
public:
    // Set by the constructor once the queue exists and before the queue is opened. The methods
    // below use it without a test, so no event may come in earlier.
    IDPV1CommunicationEvent* target = nullptr;

    bool OnConnectResponse(CGUID invokeId, LONG responseKind, LONG errorCode, CGUID communicationReference, BYTE api,
                           BYTE busAddress, T_DPV1_CONNECT_PARAM destination, T_DPV1_CONNECT_PARAM source,
                           CommunicationErrorElement error) override
    {
        return target->OnConnectResponse(invokeId, responseKind, errorCode, communicationReference, api, busAddress,
                                         destination, source, error);
    }
    bool OnDisconnectResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE api,
                              BYTE busAddress, LONG errorCode, CommunicationErrorElement error) override
    {
        return target->OnDisconnectResponse(invokeId, responseKind, communicationReference, api, busAddress, errorCode,
                                            error);
    }
    bool OnReadResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                        LONG errorCode, BSTR data) override
    {
        return target->OnReadResponse(invokeId, responseKind, communicationReference, slot, index, errorCode, data);
    }
    bool OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                         LONG errorCode) override
    {
        return target->OnWriteResponse(invokeId, responseKind, communicationReference, slot, index, errorCode);
    }
    bool OnTransactionError(CGUID invokeId, CommunicationErrorElement error) override
    {
        return target->OnTransactionError(invokeId, error);
    }
    bool OnAbort(CGUID communicationReference) override { return target->OnAbort(communicationReference); }
};

// One read waiting for its answer on the caller's thread.
class CStationReadout::CWaitingRead final : public IServicebusAdapterResponse {
public:
    // Job and flag change together under the lock. An answer that comes before Wait has begun is
    // not lost, because Wait looks at the flag before it sleeps.
    void OnServicebusResponse(T_SB_JOB job) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job = job;
        m_answered = true;
        m_answer.notify_all();
    }

    // On a timeout job stays as the caller passed it. The flag is never reset, so a second Wait
    // still picks up a late answer, and one object serves one read only.
    bool Wait(DWORD milliseconds, T_SB_JOB& job)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_answer.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_answered; }))
            return false;
        job = m_job;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_answer;
    bool m_answered = false;
    T_SB_JOB m_job;
};

const std::vector<CStationReadout::T_READ>& CStationReadout::StationReads()
{
    static const std::vector<T_READ> reads = {
        {1, "station diagnosis"}, {3, "module configuration"}, {2, "identification list"},
        {0, "station data"},      {7, "HART live list"},       {8, "I&M data"},
    };
    return reads;
}

// The order matters: the transport needs the forwarder's address and the queue needs the
// transport's. The address of m_stationAddress is handed over rather than its value, so this
// object must stay in place while the transport lives.
CStationReadout::CStationReadout(DWORD stationAddress, LONG servicebusPort, LONG hartPort)
    : m_stationAddress(stationAddress), m_forwarder(std::make_unique<CEventForwarder>())
{
    m_transport = std::make_unique<CDPV1ClientSocket>(m_forwarder.get(), &m_stationAddress, servicebusPort, hartPort);
    m_queue = std::make_unique<CServicebusRequestQueue>(CServicebusRequestQueue::ModeCentralModule, &m_moduleAddress,
                                                        m_transport.get());
    // Closes the ring: from here on the transport's events reach the queue.
    m_forwarder->target = m_queue.get();
    m_adapter = std::make_unique<CServicebusAdapter>(&m_moduleAddress, m_queue.get(), &m_linkState);
    m_queue->Open();
}

CStationReadout::~CStationReadout()
{
    // The queue answers or fails every request and aborts the link before
    // the transport goes; the adapter holds no waiting read by then.
    m_queue->Close();
    // The adapter goes before the queue it was built on. The transport goes while the queue and
    // the forwarder still exist, so an event raised during its teardown still finds its target;
    // the forwarder, declared first of the four, is destroyed last.
    m_adapter.reset();
    m_transport.reset();
    m_queue.reset();
}

bool CStationReadout::Read(unsigned int kind, T_SB_JOB& job)
{
    // The waiting read outlives every path of the answer: Close in the
    // destructor gives each accepted request its answer before it returns.
    auto waiting = std::make_shared<CWaitingRead>();
    if (!m_adapter->Read(waiting.get(), kind))
        return false;
    if (!waiting->Wait(AnswerWaitMs, job)) {
        // Flushing and waiting again gives job a chance to be filled for the caller's report. The
        // read counts as failed even if a good answer arrives now. At 130000 ms each, the two
        // waits can last 260 seconds together.
        m_queue->Flush();
        waiting->Wait(AnswerWaitMs, job);
        return false;
    }
    // The adapter decodes whatever the station sent; only an answer naming
    // the function the read asked for holds this object's bytes.
    return job.status == T_SB_JOB::StatusGood && job.functionCode == CServicebusAdapter::ReadFunctionCode(kind);
}

// Bytes 0x0A and 0xFF become "0A FF": two digits each, with a blank before every byte but the
// first. A telegram without bytes gives an empty text.
std::string CStationReadout::DataText(const T_SB_JOB& job)
{
    std::string text;
    char digits[4];
    for (unsigned int i = 0; i < job.telegram.count; ++i) {
        std::snprintf(digits, sizeof(digits), "%02X", job.telegram.data[i]);
        if (i)
            text += ' ';
        text += digits;
    }
    return text;
}

bool CStationReadout::ReadAll(std::ostream& out)
{
    bool allGood = true;
    for (const T_READ& read : StationReads()) {
        // Made anew for each read: a refused read never writes it, and must not print the answer
        // of the read before.
        T_SB_JOB job;
        // Called on its own line and not inside the && below, which would skip the remaining reads
        // after the first failure.
        const bool good = Read(read.kind, job);
        allGood = allGood && good;
        out << "read " << read.kind << " (" << read.name << "): ";
        if (good)
            out << "function " << job.functionCode << ", " << unsigned(job.telegram.count)
                << " bytes: " << DataText(job) << '\n';
        else if (job.status == T_SB_JOB::StatusGood)
            out << "answer of function " << job.functionCode << " to a read of function "
                << unsigned(CServicebusAdapter::ReadFunctionCode(read.kind)) << ", not taken\n";
        else if (job.status == T_SB_JOB::StatusNoAnswer)
            out << "no answer\n";
        else
            out << "station error " << job.status << '\n';
    }
    return allGood;
}
