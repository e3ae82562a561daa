// The simulator's fault and control lines (command-line options and lines
// on standard input): each line of the input is applied in turn to the
// fault plan and to the station; a line that does not parse is refused with
// a reason and changes nothing, one that parses leaves faults within their
// limits and the station's status answer whole.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "sim/CFaultPlan.h"
#include "sim/CServicebusEngine.h"

using namespace zv7sim;

namespace {

bool Same(const T_SIM_FAULTS& a, const T_SIM_FAULTS& b)
{
    return a.delayMs == b.delayMs && a.silent == b.silent && a.closeAfter == b.closeAfter &&
           a.splitSize == b.splitSize && a.corruptOffset == b.corruptOffset && a.errorCode == b.errorCode;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFaultPlan plan;
    CServicebusEngine station{CStationModel()};
    const std::vector<BYTE> status = {0x00, 0x01};
    const std::string_view input = zv7fuzz::Text(data, size);
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string line(input.substr(start, end - start));
        start = end + 1;

        const std::vector<BYTE> before = station.Answer(status);
        std::string stationError;
        if (!station.Control(line, stationError)) {
            ZV7_FUZZ_CHECK(!stationError.empty());
            ZV7_FUZZ_CHECK(station.Answer(status) == before);
        }
        ZV7_FUZZ_CHECK(station.Answer(status).size() == 3 + 7);

        const T_SIM_FAULTS servicebus = plan.Get(E_SIM_CHANNEL::Servicebus);
        const T_SIM_FAULTS hart = plan.Get(E_SIM_CHANNEL::Hart);
        std::string error;
        if (!plan.Apply(line, error)) {
            ZV7_FUZZ_CHECK(!error.empty());
            ZV7_FUZZ_CHECK(Same(plan.Get(E_SIM_CHANNEL::Servicebus), servicebus));
            ZV7_FUZZ_CHECK(Same(plan.Get(E_SIM_CHANNEL::Hart), hart));
            continue;
        }
        for (E_SIM_CHANNEL channel : {E_SIM_CHANNEL::Servicebus, E_SIM_CHANNEL::Hart}) {
            const T_SIM_FAULTS faults = plan.Get(channel);
            ZV7_FUZZ_CHECK(faults.delayMs <= CFaultPlan::MaxDelayMs);
            ZV7_FUZZ_CHECK(faults.corruptOffset >= -1);
            ZV7_FUZZ_CHECK(faults.errorCode >= -1 && faults.errorCode <= 255);
        }
    }
    return 0;
}
