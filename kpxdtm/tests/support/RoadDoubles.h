// Test doubles around the central module's road to its station: the DTM's
// language texts and the data set's error receiver (both only recorded),
// the message router's answer side, a local target and a parent channel
// that record what they are sent and answer only when the test says so.
#pragma once

#include "common/helperclass/IFDTCommunication.h"
#include "common/helperclass/IFDTCommunicationEvent.h"
#include "common/helperclass/ILanguageResources.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "platform/com/ComObject.h"
#include "platform/fdt/IFdtCommunication.h"
#include "servicebus/ICommunicationError.h"
#include "servicebus/tests/support/DPV1TestDocuments.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kpx_road_test {

using dpv1_test::Documents;
using dpv1_test::Narrow;

// A list of lines that several threads add to, and a bounded wait for it.
class Lines {
public:
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
        // Wakes all waiters, because each may wait for a different count or line; waking just one
        // could pick a thread whose condition is still false.
        m_changed.notify_all();
    }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines.size();
    }
    std::size_t Count(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t n = 0;
        for (const auto& l : m_lines)
            n += l == line ? 1 : 0;
        return n;
    }
    // Counts all lines since the last Clear, not just new ones: with two lines already there,
    // waiting for one more means a count of 3. The condition is tested before sleeping, so lines
    // added earlier are not missed. Returns false when the limit runs out first.
    bool WaitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_lines.size() >= count; });
    }
    // A line recorded before the call satisfies the wait at once. To see a repeat of the same
    // line, call Clear first or wait by count.
    bool WaitForLine(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] {
            for (const auto& l : m_lines)
                if (l == line)
                    return true;
            return false;
        });
    }
    // Notifies nobody: removing lines can't fulfil either wait condition. A thread already in
    // WaitFor needs its full count again from zero.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// The texts the road shows the user, by id.
class RecordingLanguage : public ILanguageResources {
public:
    BYTE GetLanguage() override { return English; }
    bool sendOnErrorMessage(LONG textId) override
    {
        texts.Add(std::to_string(textId));
        return true;
    }
    Lines texts;
};

class RecordingErrors : public ICommunicationError {
public:
    void OnCommunicationError(BSTR text) override { steps.Add(Narrow(text)); }
    Lines steps;
};

// A transaction answer in one line: "read 0,8 ref 000005 FF", "write ...".
inline std::string DescribeAnswer(BSTR document)
{
    ReadResponseElement read;
    CommunicationDataElement data;
    WriteResponseElement write;
    CommunicationErrorElement error;
    // Starts as neither 2 nor 3, so unless parsing sets one of these the answer is described as an
    // error.
    LONG kind = 5;
    if (!Documents().ParseTransactionResponse(CComBSTR(document), kind, read, data, write, error))
        return "unreadable";
    // The space before the data is written even when the data text is empty, so an expected line
    // must then end in a space.
    if (kind == 2)
        return "read " + std::to_string(read.GetSlot()) + "," + std::to_string(read.GetIndex()) + " " +
               Narrow(FDTXMLMsg::FormatErrorCode(read.GetErrorCode())) + " " + Narrow(data.GetByteArray());
    if (kind == 3)
        return "write " + std::to_string(write.GetSlot()) + "," + std::to_string(write.GetIndex()) + " " +
               Narrow(FDTXMLMsg::FormatErrorCode(write.GetErrorCode()));
    return "error " + std::to_string(error.GetCommunicationError());
}

// The message router's answer side: "<invoke id> <answer>".
class RecordingRouterSide : public IFDTCommunicationEvent {
public:
    HRESULT OnConnectResponse(BSTR invokeId, BSTR) override { return Add("connect", invokeId); }
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR) override { return Add("disconnect", invokeId); }
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override
    {
        // Recorded before the hook runs, so the hook already finds this answer in the list. A test
        // woken by the new line may therefore run on while onAnswer is still busy.
        answers.Add(Narrow(invokeId) + " " + DescribeAnswer(response));
        if (onAnswer)
            onAnswer();
        return S_OK;
    }
    HRESULT OnAbort(BSTR reference) override { return Add("abort", reference); }

    Lines answers;
    // Runs inside each transaction answer (on the answering thread).
    std::function<void()> onAnswer;

private:
    // Here the kind comes first and the id second, as in "abort <reference>", while transaction
    // lines start with the invoke id.
    HRESULT Add(const char* kind, BSTR text)
    {
        answers.Add(std::string(kind) + " " + Narrow(text));
        return S_OK;
    }
};

// The local target (Ethernet) or the parent channel (PROFIBUS): records the
// invoke id and document of every transaction; accepts unless told not to.
struct SentRequests {
    struct Sent {
        std::string invokeId;
        CComBSTR document;
    };
    // Stores the request even when accept is false, so refused requests can be checked too. The
    // entry goes into sent before its id goes into order; once order.WaitFor(1) succeeds, At(0) is
    // there to read. The inner block releases the mutex before order takes its own, so the two are
    // never held together.
    VARIANT_BOOL Record(BSTR invokeId, BSTR request)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            sent.push_back({Narrow(invokeId), CComBSTR(request)});
        }
        order.Add(Narrow(invokeId));
        return accept ? VARIANT_TRUE : VARIANT_FALSE;
    }
    // Returns a copy, because a later push_back may move the vector's elements. An index not yet
    // recorded makes at() throw std::out_of_range, so wait on order first.
    Sent At(std::size_t i)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sent.at(i);
    }
    std::mutex mutex;
    std::vector<Sent> sent;
    Lines order;
    bool accept = true;
};

// Connect and disconnect requests succeed as calls but report that they were not accepted, and
// they leave no record. The event pointer of a transaction is neither used nor kept, so nothing is
// answered from here; the test has to deliver the answer itself.
class RecordingLocalTarget : public IFDTCommunication {
public:
    HRESULT Abort(BSTR) override { return S_OK; }
    HRESULT ConnectRequest(IFDTCommunicationEvent*, BSTR, BSTR, BSTR, VARIANT_BOOL* accepted) override
    {
        *accepted = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT DisconnectRequest(IFDTCommunicationEvent*, BSTR, BSTR, VARIANT_BOOL* accepted) override
    {
        *accepted = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT TransactionRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override
    {
        *accepted = requests.Record(invokeId, request);
        return S_OK;
    }
    SentRequests requests;
};

// The counterpart of RecordingLocalTarget behind the COM interface, with the same refusals and the
// same recording. Its TransactionRequest is handed no event receiver.
class RecordingParentChannel final
    : public zv7::com::ComObject<RecordingParentChannel, zv7::com::DispatchImpl<IFdtCommunication>> {
public:
    HRESULT AbortRequest(BSTR) override { return S_OK; }
    HRESULT ConnectRequest(IFdtCommunicationEvents*, BSTR, BSTR, BSTR, VARIANT_BOOL* result) override
    {
        *result = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT DisconnectRequest(BSTR, BSTR, VARIANT_BOOL* result) override
    {
        *result = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) override
    {
        *result = requests.Record(invokeId, request);
        return S_OK;
    }
    // From here on the calls fail with E_NOTIMPL and leave their output parameter unwritten, so a
    // caller must check the result before reading it.
    HRESULT GetSupportedProtocols(BSTR*) override { return E_NOTIMPL; }
    HRESULT SequenceBegin(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SequenceEnd(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SequenceStart(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    SentRequests requests;
};

}  // namespace kpx_road_test
