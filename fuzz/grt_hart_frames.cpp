// The I/O module's HART frames and the replies it reads: a child's data
// text becomes a whole request frame or is refused (never a frame of
// delimiter and address only), and any reply text a station sends back is
// read into a device identity or a child's answer, or refused, without
// reading past what it holds.
#include <cstdint>

#include "dtmcore/HartResponse_GRT.h"
#include "fuzz/support/FuzzSupport.h"
#include "grtdtm/CHartCoder.h"
#include "grtdtm/HARTCMD0_Response.h"
#include "grtdtm/HartRequest_GRT.h"

namespace {

// Takes every request and answers nothing.
class SilentTransport : public IDPV1Communication {
public:
    bool Connect(CGUID, BYTE, BYTE, T_DPV1_CONNECT_PARAM) override { return true; }
    bool Disconnect(CGUID, BYTE, BYTE, CGUID) override { return true; }
    bool Read(CGUID, CGUID, BYTE, BYTE) override { return true; }
    CGUID lastWrite;
    bool Write(CGUID invokeId, CGUID, BYTE, BYTE, BSTR data) override
    {
        lastWrite = invokeId;
        // Head and record never pass a DP-V1 record's size.
        if (SysStringLen(data) > 2 * IDPV1Communication::MaxRecordLength)
            zv7fuzz::Fail("record longer than a DP-V1 record", __FILE__, __LINE__);
        return true;
    }
    bool Abort(CGUID) override { return true; }
};

// Keeps the reference of a connect; checks that a connect answer never
// reports a connection without the identity it was made from.
class CheckingReceiver : public IHartKommunikationEvent {
public:
    CGUID reference;
    bool OnConnectResponse(CGUID, LONG kind, CComBSTR, BYTE, BYTE, CGUID ref, BYTE, T_HART_LONG_ADDRESS address,
                           LONG errorCode, CommunicationErrorElement) override
    {
        if (kind == 0 && errorCode == 0) {
            if (address == T_HART_LONG_ADDRESS{} && !m_zeroAddressAllowed)
                zv7fuzz::Fail("connect reported without an identity", __FILE__, __LINE__);
            reference = ref;
        }
        return true;
    }
    bool OnDisconnectResponse(CGUID, LONG, CGUID, LONG, CommunicationErrorElement) override { return true; }
    bool OnTransactionResponse(CGUID, LONG, CGUID, LONG, BYTE, BYTE, BYTE, CComBSTR, CommunicationErrorElement) override
    {
        return true;
    }
    bool OnAbort(CGUID) override { return true; }
    // A device may well have the identity 00 00 00 00 00: only a reply
    // that carried twelve bytes may report it.
    void AllowZeroAddress(bool allowed) { m_zeroAddressAllowed = allowed; }

private:
    bool m_zeroAddressAllowed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CComBSTR text(zv7fuzz::Latin1(data, size));

    const BYTE address[5] = {0x26, 0x06, 0x12, 0x34, 0x56};
    HartRequest_GRT request;
    if (request.Build(5, size % 2, address, 3, text)) {
        if (request.GetFrameLength() < 5 || request.GetFrameLength() > HartRequest_GRT::FrameSize)
            zv7fuzz::Fail("frame length outside a whole frame", __FILE__, __LINE__);
        CComBSTR record;
        request.GetHexText(record);
        if (record.Length() != 2u * (2u + request.GetFrameLength()))
            zv7fuzz::Fail("record text does not hold the frame", __FILE__, __LINE__);
    } else if (request.GetFrameLength() != 0) {
        zv7fuzz::Fail("refused request left a frame", __FILE__, __LINE__);
    }

    const HARTCMD0_Response identity(text);
    (void)identity.GetDeviceId3();

    // The text as the station's reply record, to the identification and to
    // a transaction of a coder.
    SilentTransport transport;
    CheckingReceiver receiver;
    const LONG slot = 1;
    CHartCoder coder(&transport, &receiver, &slot, 0);
    const CGUID connectId;
    const CGUID dpv1Reference;
    coder.Connect(connectId, CComBSTR(L""), 0);
    coder.OnConnectResponse(connectId, 0, 0, dpv1Reference, 1, 0, {}, {}, CommunicationErrorElement());
    coder.OnWriteResponse(connectId, 3, dpv1Reference, 255, 255, 0);
    receiver.AllowZeroAddress(HARTCMD0_Response(HartResponse_GRT(text).GetDataText()).IsComplete());
    coder.OnReadResponse(connectId, 2, dpv1Reference, 255, 255, 0, text);
    if (!receiver.reference.IsNull()) {
        const CGUID transactionId;
        if (coder.Transaction(transactionId, receiver.reference, 1, CComBSTR(L"")))
            coder.OnReadResponse(transport.lastWrite, 2, dpv1Reference, 255, 255, 0, text);
    }
    return 0;
}
