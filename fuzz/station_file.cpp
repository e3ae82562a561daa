// The simulator's station file (JSON): any text is loaded or refused with
// a reason, never crashes; a refused text leaves the model as it was; a
// station that loads answers every read of both engines well-formed.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "sim/CHartEngine.h"
#include "sim/CServicebusEngine.h"
#include "sim/CStationLoader.h"

using namespace zv7sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(zv7fuzz::Text(data, size));
    CStationModel model;
    // The marker device gives a refused load something to damage: a loader that cleared or partly
    // filled the model before failing would change the single device or its 5A byte, and the
    // checks below would fail.
    model.hartDevices.resize(1);
    model.hartDevices[0].command0 = {0x5A};
    std::string error;
    if (!CStationLoader::LoadText(text, model, error)) {
        ZV7_FUZZ_CHECK(!error.empty());
        ZV7_FUZZ_CHECK(model.hartDevices.size() == 1 && model.hartDevices[0].command0 == std::vector<BYTE>{0x5A});
        return 0;
    }
    // Loading the same text again gives the same station.
    CStationModel again;
    ZV7_FUZZ_CHECK(CStationLoader::LoadText(text, again, error));
    // The first load began with the marker device and this one with an empty model, so equal
    // counts also show that loading replaces the devices; appending them would leave the first
    // model one longer.
    ZV7_FUZZ_CHECK(again.hartDevices.size() == model.hartDevices.size());
    ZV7_FUZZ_CHECK(again.moduleData == model.moduleData);

    for (const T_HART_DEVICE& device : model.hartDevices)
        ZV7_FUZZ_CHECK(device.command0.size() <= CStationLoader::MaxCommand0Length);
    for (const auto& [slot, bytes] : model.moduleData)
        ZV7_FUZZ_CHECK(bytes.size() <= CStationLoader::MaxModuleDataLength);

    CServicebusEngine engine(model);
    for (const std::vector<BYTE>& read : std::vector<std::vector<BYTE>>{{0x00, 0x01},
                                                                        {0x00, 0x02},
                                                                        {0x00, 0x03},
                                                                        {0x00, 0x04},
                                                                        {0x00, 0x06},
                                                                        {0x00, 0x07},
                                                                        {0x40, 0x00, 0x05},
                                                                        {0x40, 0x01, 0x05},
                                                                        {0x40, 0x10, 0x05}}) {
        const std::vector<BYTE> answer = engine.Answer(read);
        const bool acknowledgement = answer.size() == 1 && answer[0] == CServicebusEngine::Acknowledgement;
        // The third byte counts what follows it, so a count of 7 needs an answer of 10 bytes; the
        // size test comes first because a shorter answer has no third byte to read.
        ZV7_FUZZ_CHECK(acknowledgement || (answer.size() >= 3 && answer.size() == 3u + answer[2]));
        // The count byte alone would let an answer grow to 3 + 255 = 258 bytes, so the record
        // limit needs its own check.
        ZV7_FUZZ_CHECK(answer.size() <= 240);
    }
    const CHartEngine hart(model.hartDevices);
    // All eight channels are asked however many devices the text gave; a reply of the header alone
    // passes too.
    for (BYTE channel = 0; channel < 8; ++channel) {
        // Command 0 on the channel, short frame, polling address 0.
        std::vector<BYTE> frame = {0x00, 0x08, 0x01, channel, 0x05, 0x02, 0x80, 0x00, 0x00};
        // The check byte covers the last four bytes, 02 80 00 00, and leaves out the five before
        // them.
        frame.push_back(CHartEngine::CheckByte(&frame[5], 4));
        ZV7_FUZZ_CHECK(hart.Answer(frame).size() >= CHartEngine::ReplyHeaderLength);
    }
    return 0;
}
