#include "sim/CStationModel.h"

namespace zv7sim {

std::array<BYTE, 5> T_HART_DEVICE::LongAddress() const
{
    // Identity bytes 1 and 2 (manufacturer, device type) and 9 to 11 (device id).
    std::array<BYTE, 5> address{};
    if (command0.size() >= CStationModel::Command0IdentityLength)
        address = {command0[1], command0[2], command0[9], command0[10], command0[11]};
    return address;
}

}  // namespace zv7sim
