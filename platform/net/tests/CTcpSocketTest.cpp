// TCP client sockets against a loopback listener: connect, refusal, time-
// out, partial transfers, peeking and a closed peer. Only 127.0.0.1 is
// used; time-outs are checked to last at least their time, never at most.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/net/CTcpListener.h"
#include "platform/net/CTcpSocket.h"
#include "platform/net/Winsock.h"

using zv7::net::CTcpListener;
using zv7::net::CTcpSocket;
using zv7::net::WsaErrorName;

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    // The cast drops fractions, so 199.9 ms counts as 199 and can't pass a check for at least 200.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A connected pair: client (non-blocking after Connect) and the accepted end.
struct Pair {
    // Declared first and therefore destroyed last, after both connection ends.
    CTcpListener listener;
    CTcpSocket client;
    CTcpSocket server;
    Pair()
    {
        // The order matters: the port exists only after Listen, and the system completes the
        // connect in the listener's queue, so one thread can connect first and accept afterwards.
        // EXPECT is used because ASSERT can't return from a constructor; after a failed set-up the
        // test still runs on.
        EXPECT_EQ(listener.Listen(), 0);
        EXPECT_EQ(client.Connect("127.0.0.1", listener.Port(), 5000), 0);
        EXPECT_EQ(listener.Accept(&server, 5000), 0);
    }
};

std::uint16_t UnusedPort()
{
    CTcpListener probe;
    EXPECT_EQ(probe.Listen(), 0);
    // The number is copied out before probe is destroyed, so the caller gets a port that could be
    // bound a moment ago.
    return probe.Port();  // closed again when probe goes
}

}  // namespace

TEST(TcpSocket, ConnectsToALoopbackListenerAndBothEndsSeeEachOther)
{
    Pair pair;
    EXPECT_TRUE(pair.client.IsValid());
    EXPECT_TRUE(pair.server.IsValid());
    EXPECT_EQ(pair.client.PeerPort(), pair.listener.Port());
    // The client's own port is picked by the system, so it can only be compared with what the
    // server end sees.
    EXPECT_EQ(pair.server.PeerPort(), pair.client.LocalPort());
    const char telegram[] = {0x01, 0x02, 0x03};
    EXPECT_EQ(pair.client.SendAll(telegram, 3, 1000), 0);
    char received[3];
    EXPECT_EQ(pair.server.ReceiveExact(received, 3, 1000), 0);
    EXPECT_EQ(std::memcmp(received, telegram, 3), 0);
}

TEST(TcpSocket, ConnectToAPortWithoutListenerIsRefused)
{
    CTcpSocket client;
    // Loopback answers a connect to a closed port at once, so the 5000 ms is only a ceiling.
    const int result = client.Connect("127.0.0.1", UnusedPort(), 5000);
    EXPECT_EQ(result, WSAECONNREFUSED) << WsaErrorName(result);
    // Read before any other socket call on this thread, which could replace the value.
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    EXPECT_EQ(client.LastError(), WSAECONNREFUSED);
}

TEST(TcpSocket, NonBlockingConnectStartsAndItsResultIsReadWithSoError)
{
    CTcpListener listener;
    ASSERT_EQ(listener.Listen(), 0);
    CTcpSocket client;
    ASSERT_EQ(client.Create(), 0);
    ASSERT_EQ(client.SetNonBlocking(true), 0);
    const int started = client.StartConnect("127.0.0.1", listener.Port());
    // A loopback connect may finish within the call or still be under way, so both results are
    // right.
    EXPECT_TRUE(started == 0 || started == WSAEWOULDBLOCK) << WsaErrorName(started);
    EXPECT_EQ(client.WaitWritable(5000), 1);
    // Writable alone doesn't mean connected, because a failed connect makes the socket writable
    // too; the pending error tells them apart.
    EXPECT_EQ(client.GetPendingError(), 0);
}

TEST(TcpSocket, ConnectToAListenerWhoseQueueIsFullTimesOut)
{
    // A listener that never accepts, with the smallest queue: once the queue
    // is full the system drops further connection requests, so one of the
    // following connects must run into its time-out.
    CTcpListener listener;
    ASSERT_EQ(listener.Listen(0, 0), 0);
    // Keeps every client open, so that finished connections go on filling the queue while later
    // ones try.
    std::vector<std::unique_ptr<CTcpSocket>> clients;
    int result = 0;
    Clock::time_point start;
    for (int i = 0; i < 64 && result != WSAETIMEDOUT; ++i) {
        clients.push_back(std::make_unique<CTcpSocket>());
        // Restarted for each attempt, so the final check measures only the connect that timed out.
        start = Clock::now();
        result = clients.back()->Connect("127.0.0.1", listener.Port(), 200);
        ASSERT_TRUE(result == 0 || result == WSAETIMEDOUT) << WsaErrorName(result);
    }
    EXPECT_EQ(result, WSAETIMEDOUT);
    EXPECT_GE(MsSince(start), 200);
}

TEST(TcpSocket, InvalidAddressTextIsRefused)
{
    CTcpSocket client;
    // 256 doesn't fit one part of an address, so the text fails to parse and no connect is tried.
    EXPECT_EQ(client.Connect("192.168.0.256", 50000, 100), WSAEINVAL);
}

TEST(TcpSocket, LargeTransfersCompleteAcrossPartialSendsAndReceives)
{
    Pair pair;
    std::vector<std::uint8_t> data(4 * 1024 * 1024);
    // The bytes count up and wrap after 255, so entry 256 is 0 again; lost or swapped pieces show
    // up in the comparison.
    std::iota(data.begin(), data.end(), 0);
    std::vector<std::uint8_t> received(data.size());
    int receiveResult = -1;
    std::thread reader([&] {
        // Reads in uneven slices while the sender finds the socket full.
        std::size_t done = 0;
        // The start value -1 and success, 0, both let the loop run; a failure is a positive code
        // such as 10060 and ends it.
        while (done < received.size() && receiveResult <= 0) {
            // The first slice is 777 bytes, the next 777 + 777 = 1554, and none exceeds 5776. The
            // minimum cuts the last one to what is left.
            const std::size_t slice = std::min<std::size_t>(received.size() - done, 777 + done % 5000);
            receiveResult = pair.server.ReceiveExact(received.data() + done, slice, 10000);
            done += slice;
        }
    });
    // EXPECT, not ASSERT: returning here with the reader unjoined would end the whole program.
    EXPECT_EQ(pair.client.SendAll(data.data(), data.size(), 10000), 0);
    // The join comes before receiveResult and received are read, since the reader writes both
    // without a lock.
    reader.join();
    EXPECT_EQ(receiveResult, 0) << WsaErrorName(receiveResult);
    EXPECT_TRUE(received == data);
}

TEST(TcpSocket, SendOnAFullNonBlockingSocketTakesPartOrWouldBlock)
{
    Pair pair;  // nobody reads on the server side
    std::vector<char> block(256 * 1024, 'x');
    int result = 0;
    // The limit of 1000 blocks, 250 MiB, only stops a runaway loop; the assertion after it proves
    // that a failed send ended it.
    for (int i = 0; i < 1000 && result != SOCKET_ERROR; ++i) {
        result = pair.client.Send(block.data(), block.size());  // may take only part of the block
    }
    ASSERT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(pair.client.LastError(), WSAEWOULDBLOCK) << WsaErrorName(pair.client.LastError());
    const Clock::time_point start = Clock::now();
    // The buffers are still full and nobody reads, so the whole limit must pass.
    EXPECT_EQ(pair.client.SendAll(block.data(), block.size(), 100), WSAETIMEDOUT);
    EXPECT_GE(MsSince(start), 100);
}

TEST(TcpSocket, APeerThatTakesALittleNowAndThenDoesNotStretchTheSendLimit)
{
    Pair pair;
    // 64 MiB is 256 slices of 256 KiB, about 25.6 seconds at the reader's pace, far beyond the
    // 1000 ms given to SendAll. A limit restarted after each partial send would never run out
    // here.
    std::vector<std::uint8_t> data(64 * 1024 * 1024, 0x5A);
    std::atomic<bool> senderDone{false};
    std::atomic<bool> readerGaveUp{false};
    std::thread reader([&] {
        // A quarter MiB every 100 ms: the whole would take half a minute.
        std::vector<std::uint8_t> slice(256 * 1024);
        // Shorter than the 25.6 seconds the full transfer needs, so a send that ignores its limit
        // is caught before it can finish.
        const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
        while (!senderDone) {
            if (Clock::now() >= end) {
                readerGaveUp = true;
                return;
            }
            // The result is ignored, because a slice may come up short once the sender has
            // stopped.
            pair.server.ReceiveExact(slice.data(), slice.size(), 100);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const int result = pair.client.SendAll(data.data(), data.size(), 1000);
    // Set before the join; otherwise the reader would run on to its 20 seconds and report giving
    // up.
    senderDone = true;
    reader.join();
    EXPECT_EQ(result, WSAETIMEDOUT) << WsaErrorName(result);
    // Needed beside the result: once the reader gives up, a stretched send would stall and end in
    // WSAETIMEDOUT as well.
    EXPECT_FALSE(readerGaveUp) << "the send went on while the peer kept taking bytes";
}

TEST(TcpSocket, ReceiveTimesOutAndReportsAPeerThatClosedTooEarly)
{
    Pair pair;
    char buffer[8];
    Clock::time_point start = Clock::now();
    EXPECT_EQ(pair.client.WaitReadable(50), 0);
    EXPECT_GE(MsSince(start), 50);
    start = Clock::now();
    EXPECT_EQ(pair.client.ReceiveExact(buffer, 4, 50), WSAETIMEDOUT);
    EXPECT_GE(MsSince(start), 50);
    // Two of the four bytes arrive and then the stream ends, so the call must report the close at
    // once instead of waiting out its 1000 ms.
    EXPECT_EQ(pair.server.SendAll("ab", 2, 1000), 0);
    pair.server.Close();
    EXPECT_EQ(pair.client.ReceiveExact(buffer, 4, 1000), WSAEDISCON);
}

TEST(TcpSocket, PeekLeavesBytesForTheNextReceive)
{
    Pair pair;
    char buffer[8] = {};
    // The client is non-blocking after Connect, so a peek with nothing waiting fails at once.
    EXPECT_EQ(pair.client.Peek(buffer, 8), SOCKET_ERROR);
    EXPECT_EQ(pair.client.LastError(), WSAEWOULDBLOCK);
    ASSERT_EQ(pair.server.SendAll("abc", 3, 1000), 0);
    ASSERT_EQ(pair.client.WaitReadable(1000), 1);
    EXPECT_EQ(pair.client.Peek(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // Cleared so that the second comparison can't pass on bytes left over from the peek.
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(pair.client.Receive(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(TcpSocket, ClosedPeerIsNoticedWithoutConsumingWaitingBytes)
{
    Pair pair;
    EXPECT_FALSE(pair.client.IsPeerClosed()) << "open and idle";
    ASSERT_EQ(pair.server.SendAll("z", 1, 1000), 0);
    // Closing after the send still delivers the byte; the end of the stream follows behind it.
    pair.server.Close();
    ASSERT_EQ(pair.client.WaitReadable(1000), 1);
    EXPECT_FALSE(pair.client.IsPeerClosed()) << "a byte still waits";
    char byte = 0;
    EXPECT_EQ(pair.client.Receive(&byte, 1), 1) << "the check left the byte in place";
    EXPECT_EQ(byte, 'z');
    // With the byte taken, only the end of the stream is left to find.
    EXPECT_TRUE(pair.client.IsPeerClosed());
    EXPECT_EQ(pair.client.Receive(&byte, 1), 0) << "receive reports the close as 0 bytes";
}

TEST(TcpSocket, ShutdownOfSendingEndsThePeersReceive)
{
    Pair pair;
    // Ends only the client's sending direction; the server sees this as readable with 0 bytes.
    EXPECT_EQ(pair.client.Shutdown(SD_SEND), 0);
    char byte;
    ASSERT_EQ(pair.server.WaitReadable(1000), 1);
    EXPECT_EQ(pair.server.Receive(&byte, 1), 0);
    pair.client.Close();
    EXPECT_FALSE(pair.client.IsValid());
    EXPECT_EQ(pair.client.Send("x", 1), SOCKET_ERROR);
    EXPECT_EQ(pair.client.LastError(), WSAENOTSOCK);
}

TEST(TcpListener, AcceptTimesOutWithoutAClientAndRefusesATakenPort)
{
    CTcpListener listener;
    ASSERT_EQ(listener.Listen(), 0);
    EXPECT_NE(listener.Port(), 0);
    CTcpSocket connection;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(listener.Accept(&connection, 50), WSAETIMEDOUT);
    EXPECT_GE(MsSince(start), 50);
    CTcpListener second;
    // The first listener still holds the port, so the second must fail and stay unopened.
    EXPECT_EQ(second.Listen(listener.Port()), WSAEADDRINUSE);
    EXPECT_FALSE(second.IsListening());
}

TEST(Winsock, ErrnoMapsToTheSocketCodesAndCodesHaveNames)
{
    EXPECT_EQ(zv7::net::ErrnoToWsaError(ECONNREFUSED), WSAECONNREFUSED);
    EXPECT_EQ(zv7::net::ErrnoToWsaError(ETIMEDOUT), WSAETIMEDOUT);
    EXPECT_EQ(zv7::net::ErrnoToWsaError(EAGAIN), WSAEWOULDBLOCK);
    EXPECT_EQ(zv7::net::ErrnoToWsaError(ECONNRESET), WSAECONNRESET);
    EXPECT_EQ(zv7::net::ErrnoToWsaError(EPIPE), WSAECONNRESET);
    EXPECT_EQ(zv7::net::ErrnoToWsaError(0), 0);
    // EDOM is a maths error outside the table, so it takes the default branch.
    EXPECT_NE(zv7::net::ErrnoToWsaError(EDOM), 0) << "an unknown failure never reads as success";
    EXPECT_EQ(WsaErrorName(WSAETIMEDOUT), "WSAETIMEDOUT");
    EXPECT_EQ(WsaErrorName(12345), "12345");
    // The expected words are the C library's own with a small first letter, except the last, which
    // has no errno.
    for (const auto& [code, text] :
         std::vector<std::pair<int, std::string>>{{WSAEADDRINUSE, "address already in use"},
                                                  {WSAECONNREFUSED, "connection refused"},
                                                  {WSAEWOULDBLOCK, "resource temporarily unavailable"},
                                                  {12345, "error 12345"}})
        EXPECT_EQ(zv7::net::WsaErrorText(code), text);
    WSADATA data{};
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, 0x0202);
    EXPECT_EQ(WSACleanup(), 0);
}

TEST(Winsock, StationAddressesParseAndFormatMostSignificantByteFirst)
{
    std::uint32_t address = 0;
    ASSERT_TRUE(zv7::net::ParseIPv4("10.0.1.2", &address));
    // The parts 10, 0, 1 and 2 become the bytes 0A, 00, 01 and 02 from the top down.
    EXPECT_EQ(address, 0x0A000102u);
    EXPECT_EQ(zv7::net::FormatIPv4(0xC0A80001u), "192.168.0.1");
    // Three parts are refused, not stretched to four as some older parsers do.
    EXPECT_FALSE(zv7::net::ParseIPv4("10.0.1", &address));
    EXPECT_FALSE(zv7::net::ParseIPv4("", &address));
}
