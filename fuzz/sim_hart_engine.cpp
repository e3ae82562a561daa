// The simulator's HART engine: the input is a byte stream cut into frames
// as the server cuts them; every frame gets the reply header alone or the
// header and a whole slave frame with the right byte count and check byte.
#include <cstdint>
#include <vector>

#include "fuzz/support/Fixtures.h"
#include "sim/CHartEngine.h"

namespace {

using zv7sim::CHartEngine;

void CheckReply(const std::vector<BYTE>& reply)
{
    constexpr std::size_t header = CHartEngine::ReplyHeaderLength;
    ZV7_FUZZ_CHECK(reply.size() >= header);
    for (std::size_t i = 0; i < header; ++i)
        ZV7_FUZZ_CHECK(reply[i] == 0);
    if (reply.size() == header)
        return;
    // Delimiter, address, command, byte count, as many bytes, check byte.
    const BYTE delimiter = reply[header];
    ZV7_FUZZ_CHECK(delimiter == CHartEngine::SlaveShortFrame || delimiter == CHartEngine::SlaveLongFrame);
    const std::size_t countAt = header + (delimiter == CHartEngine::SlaveLongFrame ? 7 : 3);
    ZV7_FUZZ_CHECK(reply.size() > countAt);
    ZV7_FUZZ_CHECK(reply.size() == countAt + 1 + reply[countAt] + 1);
    ZV7_FUZZ_CHECK(CHartEngine::CheckByte(&reply[header], reply.size() - header - 1) == reply.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const CHartEngine engine(zv7fuzz::DemoStation().hartDevices);
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = CHartEngine::FrameLength(data + at, size - at);
        if (length == 0 || length > size - at)
            break;
        CheckReply(engine.Answer(std::vector<BYTE>(data + at, data + at + length)));
        at += length;
    }
    return 0;
}
