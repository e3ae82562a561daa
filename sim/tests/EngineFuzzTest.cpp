// Both engines take whatever bytes a DTM, or a broken link, sends them: cut
// by the server's own framing, random telegrams and HART frames (mostly
// near-valid ones, mutated from real requests) must each get a well-formed
// answer, and the station must keep answering reads well-formed afterwards.
// A fixed seed keeps any failure reproducible.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sim/CHartEngine.h"
#include "sim/CServicebusEngine.h"
#include "sim/CStationLoader.h"
#include "sim/HexText.h"
#include "sim/tests/support/TestStation.h"

namespace zv7sim {
namespace {

using test::Bytes;

constexpr unsigned int Rounds = 20000;

class Fuzz {
public:
    explicit Fuzz(unsigned int seed) : m_random(seed) {}

    unsigned int Below(unsigned int limit) { return std::uniform_int_distribution<unsigned int>(0, limit - 1)(m_random); }
    BYTE Byte() { return static_cast<BYTE>(Below(256)); }

    // A real request, changed a little (a byte, the length, a cut or an
    // appendage), or now and then plain noise.
    std::vector<BYTE> From(const std::vector<std::vector<BYTE>>& seeds)
    {
        if (Below(10) == 0) {
            std::vector<BYTE> noise(Below(300));
            for (BYTE& b : noise)
                b = Byte();
            return noise;
        }
        std::vector<BYTE> bytes = seeds[Below(static_cast<unsigned int>(seeds.size()))];
        for (unsigned int changes = 1 + Below(3); changes > 0; --changes) {
            switch (Below(4)) {
            case 0:
                if (!bytes.empty())
                    bytes[Below(static_cast<unsigned int>(bytes.size()))] = Byte();
                break;
            case 1:
                bytes.resize(Below(static_cast<unsigned int>(bytes.size()) + 1));
                break;
            case 2:
                for (unsigned int n = Below(20); n > 0; --n)
                    bytes.push_back(Byte());
                break;
            default:
                // The count or length byte, where the telegram keeps it.
                if (bytes.size() > 3)
                    bytes[1 + Below(3)] = Byte();
                break;
            }
        }
        return bytes;
    }

private:
    std::mt19937 m_random;
};

// Cuts whole telegrams or frames off the front of the bytes, as the server
// does with what it received, and hands each on.
template <class Length, class Handle>
void ForEachCut(std::vector<BYTE> stream, Length lengthOf, Handle handle)
{
    while (!stream.empty()) {
        const std::size_t length = lengthOf(stream.data(), stream.size());
        if (length == 0 || length > stream.size())
            return;
        const std::vector<BYTE> piece(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
        stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
        handle(piece);
    }
}

CStationModel TestStation()
{
    CStationModel station;
    std::string error;
    EXPECT_TRUE(CStationLoader::LoadText(test::TestStationJson, station, error)) << error;
    return station;
}

// The acknowledgement alone, or control, function, length and as many bytes as the length says.
void ExpectServicebusAnswer(const std::vector<BYTE>& telegram, const std::vector<BYTE>& answer)
{
    const bool acknowledgement = answer.size() == 1 && answer[0] == CServicebusEngine::Acknowledgement;
    const bool counted = answer.size() >= 3 && answer.size() == 3u + answer[2];
    EXPECT_TRUE(acknowledgement || counted)
        << FormatHexBytes(telegram.data(), telegram.size()) << " -> " << FormatHexBytes(answer.data(), answer.size());
}

TEST(EngineFuzz, ServicebusEngineAnswersEveryTelegramWellFormedAndStaysReadable)
{
    CServicebusEngine engine(TestStation());
    const std::vector<std::vector<BYTE>> seeds = {
        Bytes("00 01"), Bytes("00 03"), Bytes("00 04"), Bytes("00 06"), Bytes("00 07"), Bytes("40 03 05"),
        Bytes("48 03 12 02 AA BB"), Bytes("68 01 02 12 02 01 02"),
        // The configuration and parameter writes of central module and slot 1.
        Bytes("08 10 14 12 35 02 00 00 00 00 01 00 00 00 00 00 00 11 01 12 00 00 01"),
        Bytes("08 11 1A 12 36 C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D"),
    };
    Fuzz fuzz(20261216);
    for (unsigned int round = 0; round < Rounds; ++round) {
        // A stream of telegrams cut as the server cuts them.
        std::vector<BYTE> stream;
        for (unsigned int n = 1 + fuzz.Below(3); n > 0; --n) {
            const std::vector<BYTE> telegram = fuzz.From(seeds);
            stream.insert(stream.end(), telegram.begin(), telegram.end());
        }
        ForEachCut(stream, &CServicebusEngine::TelegramLength, [&](const std::vector<BYTE>& telegram) {
            ExpectServicebusAnswer(telegram, engine.Answer(telegram));
        });
        if (::testing::Test::HasFailure())
            return;
    }
    // Whatever was written, every read still answers, within one answer record.
    for (const char* read : {"00 01", "00 02", "00 03", "00 04", "00 06", "00 07", "40 00 05", "40 01 05", "40 03 05"}) {
        const std::vector<BYTE> answer = engine.Answer(Bytes(read));
        ExpectServicebusAnswer(Bytes(read), answer);
        EXPECT_LE(answer.size(), 240u) << read;
    }
}

TEST(EngineFuzz, HartEngineAnswersEveryFrameWithTheHeaderOrAWholeSlaveFrame)
{
    const CHartEngine engine(TestStation().hartDevices);
    const std::vector<std::vector<BYTE>> seeds = {
        Bytes("00 08 01 02 05 02 80 00 00 82"),
        Bytes("00 0C 01 02 05 82 A6 06 12 34 56 03 00 51"),
        Bytes("00 0E 01 02 05 82 A6 06 12 34 56 06 02 01 02 55"),
    };
    Fuzz fuzz(5116);
    for (unsigned int round = 0; round < Rounds; ++round) {
        ForEachCut(fuzz.From(seeds), &CHartEngine::FrameLength, [&](const std::vector<BYTE>& frame) {
            const std::vector<BYTE> reply = engine.Answer(frame);
            const std::string exchange =
                FormatHexBytes(frame.data(), frame.size()) + " -> " + FormatHexBytes(reply.data(), reply.size());
            ASSERT_GE(reply.size(), CHartEngine::ReplyHeaderLength) << exchange;
            for (std::size_t i = 0; i < CHartEngine::ReplyHeaderLength; ++i)
                ASSERT_EQ(reply[i], 0) << exchange;
            if (reply.size() == CHartEngine::ReplyHeaderLength)
                return;
            // Delimiter, address, command, byte count, as many bytes, check byte.
            const BYTE delimiter = reply[CHartEngine::ReplyHeaderLength];
            ASSERT_TRUE(delimiter == CHartEngine::SlaveShortFrame || delimiter == CHartEngine::SlaveLongFrame)
                << exchange;
            const std::size_t countAt = CHartEngine::ReplyHeaderLength + (delimiter == CHartEngine::SlaveLongFrame ? 7 : 3);
            ASSERT_GT(reply.size(), countAt) << exchange;
            ASSERT_EQ(reply.size(), countAt + 1 + reply[countAt] + 1) << exchange;
            ASSERT_EQ(CHartEngine::CheckByte(&reply[CHartEngine::ReplyHeaderLength],
                                             reply.size() - CHartEngine::ReplyHeaderLength - 1),
                      reply.back())
                << exchange;
        });
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

}  // namespace
}  // namespace zv7sim
