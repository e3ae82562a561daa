// The station's identification record as the frame's parent channel serves
// it: a central module on PROFIBUS first writes 08 00 FD E8 to slot 0 index
// 255 and then reads that index, expecting the I&M0 record of the module it
// is connected to. Over the simulator's TCP link there is no such record, so
// this splitter answers index 255 itself, from the channel's settings, and
// hands every other request to the transport underneath.
//
// Its own answers come from a delivery thread of its own, never inside the
// request call, as the transport's answers do.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dtmcore/IDPV1Communication.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

namespace zv7::frame {

class CIdentSplitter final : public IDPV1Communication {
public:
    static constexpr BYTE IdentIndex = 255;
    // What the module writes before reading the record.
    static constexpr std::uint8_t IdentCall[4] = {0x08, 0x00, 0xFD, 0xE8};
    static constexpr std::size_t IdentLength = 68;
    static constexpr std::size_t OrderNumberLength = 20;

    // orderNumber: printable text of at most 20 characters; empty: the
    // record is not served (each index-255 request is a communication error).
    CIdentSplitter(std::uint16_t manufacturerId, std::string orderNumber);
    ~CIdentSplitter();
    CIdentSplitter(const CIdentSplitter&) = delete;
    CIdentSplitter& operator=(const CIdentSplitter&) = delete;

    // Before the first request; neither is owned.
    void Attach(IDPV1CommunicationEvent* events, IDPV1Communication* transport);
    // Ends the delivery thread; answers not yet delivered are dropped.
    void Stop();

    // The record bytes as the splitter answers the read.
    static std::vector<std::uint8_t> IdentRecord(std::uint16_t manufacturerId, const std::string& orderNumber);

    bool Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM networkAddress) override;
    bool Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference) override;
    bool Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index) override;
    bool Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data) override;
    bool Abort(CGUID communicationReference) override;

private:
    void Post(std::function<void(IDPV1CommunicationEvent&)> answer);
    void Refuse(const CGUID& invokeId);
    void DeliveryLoop();

    const std::uint16_t m_manufacturerId;
    const std::string m_orderNumber;
    IDPV1CommunicationEvent* m_events = nullptr;
    IDPV1Communication* m_transport = nullptr;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void(IDPV1CommunicationEvent&)>> m_answers;
    bool m_identCalled = false;  // the call was written; the next read gets the record
    bool m_stop = false;
    std::thread m_delivery;
};

}  // namespace zv7::frame
