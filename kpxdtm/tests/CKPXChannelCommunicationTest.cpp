// The central module's channel toward its children: the document adapter
// between the children's FDT documents and the channel's two sides, the
// core's choice of side, and the channel's own answers.
#include "kpxdtm/CKPXChannelCommunication.h"

#include <gtest/gtest.h>

#include <vector>

#include "kpxdtm/tests/support/ChannelChildren.h"

namespace {

using namespace kpx_channel_test;

// One side of the channel: records what reaches it, answers as told.
class FakeSide : public IComDPV1Communication {
public:
    // Records the request's own api and bus address and, after them, the destination element, so a
    // test sees both what was asked and whether an address came with it. std::to_string prints a
    // BYTE as a number, where streaming it would print a character.
    bool Connect(IFdtCommunicationEvents*, CGUID, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM destination) override
    {
        calls.push_back("connect " + std::to_string(api) + "," + std::to_string(busAddress) + " present " +
                        std::to_string(destination.present) + " " + std::to_string(destination.api) + "," +
                        std::to_string(destination.scl) + " '" + Narrow(destination.networkMACAddress) + "'");
        return answer;
    }
    bool Disconnect(CGUID, BYTE, BYTE, CGUID) override { return Note("disconnect"); }
    bool Read(CGUID, CGUID, BYTE slot, BYTE index) override
    {
        return Note("read " + std::to_string(slot) + "," + std::to_string(index));
    }
    bool Write(CGUID, CGUID, BYTE slot, BYTE index, BSTR data) override
    {
        return Note("write " + std::to_string(slot) + "," + std::to_string(index) + " " + Narrow(data));
    }
    bool Abort(CGUID) override { return Note("abort"); }

    // Looked at on every call, so a test can let a side take some requests and then have it refuse
    // the next ones.
    bool answer = true;
    std::vector<std::string> calls;

private:
    // The call is recorded before the answer is given, so refused requests appear in the list too.
    // The tests rely on this to see which side was asked first.
    bool Note(const std::string& call)
    {
        calls.push_back(call);
        return answer;
    }
};

using Calls = std::vector<std::string>;

// A connect goes to the HART side only when it carries an address whose api and scl equal the api
// and bus address of the request, here 0 and 5. It is offered to one side alone: in the row "other
// scl" the service bus refuses and HART is still not asked. The other requests have no address to
// choose by, so HART gets them when the service bus refuses.
TEST(ChannelCore, ConnectsGoToOneSideByTheirAddressTheRestToTheServiceBusFirst)
{
    struct Case {
        const char* name;
        BYTE present, addressApi, scl;
        bool servicebusTakes;
        Calls servicebus, hart;
    };
    // The request names api 0, bus address 5.
    const Case cases[] = {
        {"no address", 0, 0, 5, true, {"connect 0,5 present 0 0,5 ''"}, {}},
        {"other api", 1, 1, 5, true, {"connect 0,5 present 1 1,5 ''"}, {}},
        {"other scl", 1, 0, 6, false, {"connect 0,5 present 1 0,6 ''"}, {}},
        {"HART address", 1, 0, 5, false, {}, {"connect 0,5 present 1 0,5 ''"}},
    };
    for (const Case& c : cases) {
        FakeSide servicebus, hart;
        servicebus.answer = c.servicebusTakes;
        CKPXChannelCore core(&servicebus, &hart);
        T_DPV1_CONNECT_PARAM address;
        address.present = c.present;
        address.api = c.addressApi;
        address.scl = c.scl;
        core.Connect(nullptr, CGUID(), 0, 5, address);
        EXPECT_EQ(c.servicebus, servicebus.calls) << c.name;
        EXPECT_EQ(c.hart, hart.calls) << c.name;
    }

    FakeSide servicebus, hart;
    CKPXChannelCore core(&servicebus, &hart);
    EXPECT_TRUE(core.Read(CGUID(), CGUID(), 255, 255));
    EXPECT_TRUE(hart.calls.empty()) << "the service bus took it";
    // From here on each request is recorded by the service bus, refused there and passed on to
    // HART. The service bus therefore ends with one read more than HART, the one it took itself.
    servicebus.answer = false;
    EXPECT_TRUE(core.Read(CGUID(), CGUID(), 255, 255));
    EXPECT_TRUE(core.Write(CGUID(), CGUID(), 255, 255, CComBSTR(L"01")));
    EXPECT_TRUE(core.Disconnect(CGUID(), 0, 0, CGUID()));
    EXPECT_TRUE(core.Abort(CGUID()));
    EXPECT_EQ((Calls{"read 255,255", "read 255,255", "write 255,255 01", "disconnect", "abort"}), servicebus.calls);
    EXPECT_EQ((Calls{"read 255,255", "write 255,255 01", "disconnect", "abort"}), hart.calls);
}

// Puts the adapter between a recording side and a recording child: a request document shows up as
// a call in side.calls, an answer as a line in child->lines.
class DocumentAdapter : public testing::Test {
protected:
    DocumentAdapter() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~DocumentAdapter() override { CoUninitialize(); }

    // Declared before the adapter, which is given its address, so that the side is built first and
    // destroyed last.
    FakeSide side;
    CComFDTDPV1Adapter adapter{&Documents(), &side};
    CComPtr<RecordingChild> child{new RecordingChild};
    CGUID invoke;
};

TEST_F(DocumentAdapter, RequestDocumentsBecomeCallsOfTheChannel)
{
    const CComBSTR id = invoke.GetString();
    // Starts as false, so the true checked after the first connect must come from the adapter.
    VARIANT_BOOL accepted = VARIANT_FALSE;
    CComBSTR connect;
    ASSERT_TRUE(Documents().CreateConnectRequest(0, 5, connect));
    EXPECT_EQ(S_OK, adapter.ConnectRequest(child, id, nullptr, connect, &accepted));
    EXPECT_EQ(VARIANT_TRUE, accepted);
    // The first pair is the api and bus address of the request, the second pair the api and scl of
    // the address element. The latter reach the side as present 1 0,5 with the network address
    // behind them.
    ASSERT_TRUE(Documents().CreateConnectRequestWithAddress(0, 5, 0, 5, CComBSTR(L"00:30:11"), connect));
    EXPECT_EQ(S_OK, adapter.ConnectRequest(child, id, nullptr, connect, &accepted));
    // An address element without its address does not read: none.
    EXPECT_EQ(S_OK, adapter.ConnectRequest(child, id, nullptr,
                                           dpv1_test::Document(L"<ConnectRequest api='0' busAddress='5'>"
                                                               L"<destNetworkAddress/></ConnectRequest>"),
                                           &accepted));
    // Without a usable address element the side gets present 0 and zeros, and the connect is still
    // passed on rather than refused.
    EXPECT_EQ(
        (Calls{"connect 0,5 present 0 0,0 ''", "connect 0,5 present 1 0,5 '00:30:11'", "connect 0,5 present 0 0,0 ''"}),
        side.calls);

    // A transaction that is neither read nor write, and a refused one.
    EXPECT_EQ(S_OK, adapter.TransactionRequest(id, connect, &accepted));
    // The refusal is told by the flag while the call itself returns S_OK. The connect document
    // never reaches the side, although the side would still have said yes.
    EXPECT_EQ(VARIANT_FALSE, accepted);
    side.answer = false;
    CComBSTR write;
    ASSERT_TRUE(Documents().CreateWriteRequest(0, 8, invoke.GetString(), CComBSTR(L"0001"), write));
    // Set to true so that the refusal has to overwrite it; the value left from the call before
    // would hide a flag that was not written.
    accepted = VARIANT_TRUE;
    EXPECT_EQ(S_OK, adapter.TransactionRequest(id, write, &accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);
    EXPECT_EQ("write 0,8 0001", side.calls.back());
    // A refused abort, and one naming no GUID.
    CComBSTR abort;
    ASSERT_TRUE(Documents().CreateAbort(invoke.GetString(), abort));
    // An abort has no flag for its answer, so a refusal by the side comes back as E_FAIL.
    EXPECT_EQ(E_FAIL, adapter.AbortRequest(abort));
    ASSERT_TRUE(Documents().CreateAbort(CComBSTR(L"no guid"), abort));
    // Both aborts return E_FAIL, so only the count tells them apart: the one without a GUID must
    // stop in the adapter and not reach the side.
    const std::size_t before = side.calls.size();
    EXPECT_EQ(E_FAIL, adapter.AbortRequest(abort));
    EXPECT_EQ(before, side.calls.size());
}

TEST_F(DocumentAdapter, CommunicationErrorsAreNamedAndReadByTheirNumbers)
{
    EXPECT_EQ(7, CommunicationErrorFromText(L"timeout"));
    EXPECT_EQ(8, CommunicationErrorFromText(L"dtmSpecific"));
    // Names are compared with their case, so Timeout is not timeout. A name that is not known, or
    // an empty one, reads as 6.
    EXPECT_EQ(6, CommunicationErrorFromText(L"Timeout"));
    EXPECT_EQ(6, CommunicationErrorFromText(L""));
    struct Case {
        LONG number;
        const wchar_t* name;
    };
    for (const Case c : {Case{7, L"timeout"}, Case{8, L"dtmSpecific"}, Case{10, L"unknownError"}}) {
        const CGUID id;
        ASSERT_TRUE(adapter.OnTransactionResponseError(child, id, CommunicationErrorElement(c.number)));
        ASSERT_TRUE(adapter.OnConnectResponseError(child, id, CommunicationErrorElement(c.number)));
        const auto lines = child->lines.Get();
        // The child keeps the lines of the earlier rows, so only the last two are compared. The
        // assertion guards the subtraction below, which would wrap around on a shorter list.
        ASSERT_LE(2u, lines.size());
        // The transaction error is recorded by its number, the connect error by its name. The
        // expected number is worked out from the name, so the row holds whatever number that name
        // reads back as.
        EXPECT_EQ(Text(id) + " error " + std::to_string(CommunicationErrorFromText(c.name)), lines[lines.size() - 2]);
        EXPECT_EQ(Text(id) + " error " + Narrow(c.name) + " ", lines.back());
    }
}

TEST_F(DocumentAdapter, AnswersThatCannotBeBuiltOrDeliveredCallNoChild)
{
    const CGUID reference;
    T_DPV1_CONNECT_PARAM none;
    // The kind must fit the method: a write kind in a read answer, or a read kind in a write
    // answer, gives false and no line at the child.
    EXPECT_FALSE(adapter.OnReadResponse(child, invoke, DPV1_RESPONSE_WRITE, reference, 0, 8, 0, CComBSTR(L"00")));
    EXPECT_FALSE(adapter.OnWriteResponse(child, invoke, DPV1_RESPONSE_READ, reference, 0, 8, 0));
    EXPECT_FALSE(adapter.OnReadResponse(nullptr, invoke, DPV1_RESPONSE_READ, reference, 0, 8, 0, CComBSTR(L"00")));
    EXPECT_FALSE(adapter.OnAbort(nullptr, reference));
    EXPECT_EQ(0u, child->lines.Count());
    // A connect answer of another kind is the error element, whatever the code.
    EXPECT_TRUE(adapter.OnConnectResponse(child, invoke, DPV1_RESPONSE_ERROR, 0, reference, 0, 5, none, none,
                                          CommunicationErrorElement(3)));
    // Number 3 becomes noConnection, and the error code 0 in the call does not turn the answer
    // into a success. The blank at the end stands before an empty text.
    EXPECT_EQ((std::vector<std::string>{Text(invoke) + " error noConnection "}), child->lines.Get());
}

TEST(ChannelCommunication, ScanStartIsRefusedAndTextsThatAreNoGuidFail)
{
    // Here the whole channel is used instead of the adapter with a fake side.
    ChannelStation station(T_KPX_CHANNEL_TIMING(), false);
    CKPXChannelCommunication& channel = *station.channel;
    EXPECT_FALSE(channel.StartScan(CGUID()));
    CComPtr<RecordingChild> child{new RecordingChild};
    CComBSTR connect, read;
    ASSERT_TRUE(Documents().CreateConnectRequest(0, 5, connect));
    ASSERT_TRUE(Documents().CreateReadRequest(0, 8, CComBSTR(L"not a reference"), read));
    // Starts as true, so the failed connect has to clear it.
    VARIANT_BOOL accepted = VARIANT_TRUE;
    // A text that is no GUID fails the call itself with E_FAIL, unlike a refused request, which
    // returns S_OK and a false flag.
    EXPECT_EQ(E_FAIL, channel.ConnectRequest(child, CComBSTR(L"not a guid"), nullptr, connect, &accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);
    // Here the invoke id is a proper GUID and the bad text is the reference inside the document.
    // The disconnect below is the other way round, so both places are checked.
    EXPECT_EQ(E_FAIL, channel.TransactionRequest(CGUID().GetString(), read, &accepted));
    CComBSTR disconnect;
    ASSERT_TRUE(Documents().CreateDisconnectRequest(0, 5, CGUID().GetString(), disconnect));
    EXPECT_EQ(E_FAIL, channel.DisconnectRequest(CComBSTR(L"x"), disconnect, &accepted));
    // All three failures are told by the return value alone; the child gets no answer for them.
    EXPECT_EQ(0u, child->lines.Count());
}

}  // namespace
