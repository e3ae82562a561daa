// The frame's station readout against a station of our own on loopback,
// which answers every read with the bytes a test chooses.
#include "frame/CStationReadout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/CTcpListener.h"
#include "platform/net/CTcpSocket.h"
#include "platform/net/Winsock.h"

namespace {

constexpr DWORD Loopback = 0x7F000001;  // 127.0.0.1

// One thread serves one link. It accepts a single connection on the service-bus port, then answers
// each two-byte telegram through m_answer until the link closes or the destructor sets m_stop. The
// HART port only listens. After the link ends, Serve returns and no further connection is
// accepted, so each readout needs a station of its own.
class ScriptedStation {
public:
    // The answer to a read telegram, by the function code it asks for.
    using Answer = std::function<std::vector<BYTE>(BYTE function)>;

    explicit ScriptedStation(Answer answer) : m_answer(std::move(answer))
    {
        // Listen returns 0 on success, and port 0 lets the system pick free ports, which is why
        // the test must ask for them afterwards.
        m_listening = m_servicebus.Listen(0) == 0 && m_hart.Listen(0) == 0;
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedStation()
    {
        // The flag must be set before the join, or Serve could go on polling and the join would
        // never return.
        m_stop = true;
        m_thread.join();
    }
    ScriptedStation(const ScriptedStation&) = delete;
    ScriptedStation& operator=(const ScriptedStation&) = delete;

    bool IsListening() const { return m_listening; }
    LONG ServicebusPort() const { return m_servicebus.Port(); }
    LONG HartPort() const { return m_hart.Port(); }

private:
    void Serve()
    {
        zv7::net::CTcpSocket connection;
        while (!m_stop && m_servicebus.Accept(&connection, 20) != 0) {
        }
        while (!m_stop) {
            // Zero means nothing has arrived yet, so the loop comes round and looks at m_stop
            // again; a negative result ends the thread.
            const int ready = connection.WaitReadable(20);
            if (ready == 0)
                continue;
            BYTE telegram[2];
            if (ready < 0 || connection.ReceiveExact(telegram, sizeof(telegram), 5000) != 0)
                return;  // the readout closed the link
            const std::vector<BYTE> answer = m_answer(telegram[1]);
            if (connection.SendAll(answer.data(), answer.size(), 5000) != 0)
                return;
        }
    }

    Answer m_answer;
    zv7::net::CTcpListener m_servicebus;
    zv7::net::CTcpListener m_hart;
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::string ReadAll(ScriptedStation& station, bool& good)
{
    std::ostringstream out;
    // The readout is local, so its side of the link is gone before the caller destroys the
    // station.
    CStationReadout readout(Loopback, station.ServicebusPort(), station.HartPort());
    good = readout.ReadAll(out);
    return out.str();
}

TEST(StationReadout, AnAnswerCountsOnlyWhenItNamesTheFunctionTheReadAskedFor)
{
    {
        SCOPED_TRACE("every read answered with function 51");
        // 0x33 is 51, which matches no read. The read's number is not its function code: read 8
        // asks for function 7.
        ScriptedStation station([](BYTE) { return std::vector<BYTE>{0x40, 0x33, 0x02, 0x01, 0x02}; });
        ASSERT_TRUE(station.IsListening());
        bool good = true;
        const std::string text = ReadAll(station, good);
        EXPECT_FALSE(good) << text;
        EXPECT_EQ(text.find("bytes:"), std::string::npos) << text;
        EXPECT_NE(text.find("read 1 (station diagnosis): answer of function 51 to a read of function 1, not taken\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("read 8 (I&M data): answer of function 51 to a read of function 7, not taken\n"),
                  std::string::npos)
            << text;
    }
    {
        SCOPED_TRACE("every read answered with its own function; the control byte is the station's");
        // For read 0 the answer is 40 04 02 01 02: function 4, a length of 2, then the two bytes
        // printed.
        ScriptedStation station([](BYTE function) { return std::vector<BYTE>{0x40, function, 0x02, 0x01, 0x02}; });
        ASSERT_TRUE(station.IsListening());
        bool good = false;
        const std::string text = ReadAll(station, good);
        EXPECT_TRUE(good) << text;
        EXPECT_NE(text.find("read 0 (station data): function 4, 2 bytes: 01 02\n"), std::string::npos) << text;
    }
}

}  // namespace
