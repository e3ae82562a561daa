// The simulator's service-bus engine takes whatever bytes a DTM, or a broken
// link, sends it: the input is a byte stream cut into telegrams as the
// server cuts them, each of which must get the acknowledgement alone or a
// whole counted answer; afterwards every read of the station still answers
// well-formed, within one answer record.
#include <cstdint>
#include <vector>

#include "fuzz/support/Fixtures.h"
#include "sim/CServicebusEngine.h"

namespace {

using zv7sim::CServicebusEngine;

void CheckAnswer(const std::vector<BYTE>& answer)
{
    const bool acknowledgement = answer.size() == 1 && answer[0] == CServicebusEngine::Acknowledgement;
    const bool counted = answer.size() >= 3 && answer.size() == 3u + answer[2];
    ZV7_FUZZ_CHECK(acknowledgement || counted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CServicebusEngine engine(zv7fuzz::DemoStation());
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = CServicebusEngine::TelegramLength(data + at, size - at);
        if (length == 0 || length > size - at)
            break;
        CheckAnswer(engine.Answer(std::vector<BYTE>(data + at, data + at + length)));
        at += length;
    }
    for (const std::vector<BYTE>& read : std::vector<std::vector<BYTE>>{{0x00, 0x01},
                                                                        {0x00, 0x02},
                                                                        {0x00, 0x03},
                                                                        {0x00, 0x04},
                                                                        {0x00, 0x06},
                                                                        {0x00, 0x07},
                                                                        {0x40, 0x00, 0x05},
                                                                        {0x40, 0x01, 0x05},
                                                                        {0x40, 0x03, 0x05}}) {
        const std::vector<BYTE> answer = engine.Answer(read);
        CheckAnswer(answer);
        ZV7_FUZZ_CHECK(answer.size() <= 240);
    }
    return 0;
}
