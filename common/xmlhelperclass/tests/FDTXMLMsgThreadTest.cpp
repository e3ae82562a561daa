// One document object shared by the threads of a DTM: the connection layer
// answering a connect with its addresses while another thread builds and
// reads other documents on the same object.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"

TEST(FDTXMLMsgThreads, ConnectAnswersWithAddressesNeverFailBesideOtherDocuments)
{
    // Both threads use this object by reference. It is built before they start, and they are
    // joined before it goes out of scope.
    FDTXMLMsg document(fdttest::SchemaFolderText());
    constexpr int kRounds = 1000;
    // The threads count failures and leave the assertions to the main thread, since an ASSERT
    // inside a lambda would end only that lambda.
    std::atomic<int> connectFailures{0};
    std::atomic<int> otherFailures{0};

    std::thread connection([&] {
        for (int round = 0; round < kRounds; ++round) {
            CComBSTR text;
            // The order is fixed by &&: the connect response must exist before the addresses are
            // added to the same text, and the first failure skips the rest. The modulo keeps the
            // address within 0 to 125.
            const bool built =
                document.CreateConnectResponse(0, static_cast<BYTE>(round % 126), L"ref", static_cast<ULONG>(round),
                                               text) &&
                document.AddDestNetworkAddress(NetworkAddressElement(0, 1, L"00:30:11:00:00:01"), text) &&
                document.AddSrcNetworkAddress(NetworkAddressElement(0, 2, L"00:30:11:00:00:02"), text);
            NetworkAddressElement source;
            // The destination was given 1 and the source 2, so any other value means that the
            // wrong address was read.
            if (!built || !document.ReadSrcNetworkAddress(text, source) || source.GetScl() != 2)
                ++connectFailures;
        }
    });
    std::thread others([&] {
        for (int round = 0; round < kRounds; ++round) {
            CComBSTR hart;
            CComBSTR read;
            LONG kind = DPV1_ANSWER_NONE;
            ReadResponseElement readResponse;
            CommunicationDataElement data;
            WriteResponseElement writeResponse;
            CommunicationErrorElement error;
            // The round number wraps at 256 when cast to BYTE, and round % 2 switches between the
            // two status forms.
            if (!document.CreateHartDataExchangeResponse(static_cast<BYTE>(round), L"h", L"0102", 0, round % 2, 0,
                                                         hart) ||
                !document.CreateReadResponse(1, 2, L"r", 0, L"AA", read) ||
                !document.ParseTransactionResponse(read, kind, readResponse, data, writeResponse, error) ||
                kind != DPV1_ANSWER_READ_RESPONSE)
                ++otherFailures;
        }
    });
    // Joining first makes the counters final, and a std::thread destroyed while still joinable
    // would terminate the program.
    connection.join();
    others.join();

    EXPECT_EQ(connectFailures.load(), 0);
    EXPECT_EQ(otherFailures.load(), 0);
}
