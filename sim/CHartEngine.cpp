/*
 * Checks a request frame from the outside in, finds the device it addresses and builds that
 * device's slave frame. Answer starts with the zero header as its reply and returns just that at
 * the first check that fails, so each check also protects the reads after it. Only command 0
 * brings data, the device's stored identification; other commands get a well-formed frame with a
 * "not implemented" code. Nothing is modified after construction, so answers depend on the frame
 * and the device table alone.
 */
#include "sim/CHartEngine.h"

#include <algorithm>

namespace zv7sim {

namespace {

// Offsets within the frame from the DTM: 00, count, slot, channel, preamble
// count, then the master frame from its delimiter on.
constexpr std::size_t SlotOffset = 2;
constexpr std::size_t ChannelOffset = 3;
constexpr std::size_t DelimiterOffset = 5;
constexpr std::size_t ShortAddressLength = 1;
constexpr std::size_t LongAddressLength = 5;
// Bits of the first address byte that are not the device's: the primary master bit.
constexpr BYTE MasterBit = 0x80;
// A short address byte carries the polling address in its low four bits: 0x82 with the master bit
// set addresses device 2.
constexpr BYTE PollingAddressMask = 0x0F;

}  // namespace

CHartEngine::CHartEngine(std::vector<T_HART_DEVICE> devices) : m_devices(std::move(devices)) { }

std::size_t CHartEngine::FrameLength(const BYTE* bytes, std::size_t count)
{
    // The count byte leaves out itself and the byte before it: a frame starting 00 08 is 10 bytes
    // long.
    return count < 2 ? 0 : 2 + static_cast<std::size_t>(bytes[1]);
}

BYTE CHartEngine::CheckByte(const BYTE* bytes, std::size_t count)
{
    BYTE check = 0;
    for (std::size_t i = 0; i < count; ++i)
        check ^= bytes[i];
    return check;
}

// The caller must supply one address byte for a short frame and five for a long one. The first
// matching device wins. In a long address the master bit is masked on both sides, because it tells
// which master is asking and not which device is meant.
const T_HART_DEVICE* CHartEngine::FindDevice(BYTE slot, BYTE channel, bool longFrame, const BYTE* address) const
{
    auto matches = [&](const T_HART_DEVICE& device) {
        if (device.slot != slot || device.channel != channel)
            return false;
        if (!longFrame)
            return (address[0] & PollingAddressMask) == device.pollingAddress;
        const std::array<BYTE, 5> own = device.LongAddress();
        return (address[0] & ~MasterBit & 0xFF) == (own[0] & ~MasterBit & 0xFF) &&
               std::equal(own.begin() + 1, own.end(), address + 1);
    };
    const auto it = std::find_if(m_devices.begin(), m_devices.end(), matches);
    return it == m_devices.end() ? nullptr : &*it;
}

std::vector<BYTE> CHartEngine::Answer(const std::vector<BYTE>& frame) const
{
    std::vector<BYTE> reply(ReplyHeaderLength, 0x00);
    // The size test comes first so that the delimiter can be read. The second test refuses a frame
    // that is cut short or has bytes left over.
    if (frame.size() <= DelimiterOffset || frame.size() != FrameLength(frame.data(), frame.size()))
        return reply;
    const BYTE delimiter = frame[DelimiterOffset];
    if (delimiter != MasterShortFrame && delimiter != MasterLongFrame)
        return reply;
    const bool longFrame = delimiter == MasterLongFrame;
    const std::size_t addressLength = longFrame ? LongAddressLength : ShortAddressLength;
    const std::size_t addressOffset = DelimiterOffset + 1;
    // In a short frame the address is at 6, the command at 7, the data count at 8 and the data
    // from 9. Without data the check byte is at 9, making 10 bytes in all. A long address moves
    // everything after it by four.
    const std::size_t commandOffset = addressOffset + addressLength;
    const std::size_t countOffset = commandOffset + 1;
    if (frame.size() <= countOffset)
        return reply;
    const std::size_t dataCount = frame[countOffset];
    const std::size_t checkOffset = countOffset + 1 + dataCount;
    // The inner data count has to agree with the outer length before the check byte is read. The
    // sum runs from the delimiter up to the check byte, leaving out the slot and channel bytes.
    if (frame.size() != checkOffset + 1 ||
        CheckByte(&frame[DelimiterOffset], checkOffset - DelimiterOffset) != frame[checkOffset])
        return reply;
    const T_HART_DEVICE* device = FindDevice(frame[SlotOffset], frame[ChannelOffset], longFrame, &frame[addressOffset]);
    if (device == nullptr)
        return reply;

    const BYTE command = frame[commandOffset];
    const bool identify = command == 0;
    const std::vector<BYTE> noData;
    const std::vector<BYTE>& data = identify ? device->command0 : noData;
    const std::size_t frameStart = reply.size();
    reply.push_back(longFrame ? SlaveLongFrame : SlaveShortFrame);
    reply.insert(reply.end(), frame.begin() + static_cast<std::ptrdiff_t>(addressOffset),
                 frame.begin() + static_cast<std::ptrdiff_t>(commandOffset));
    reply.push_back(command);
    // The count includes the two status bytes that follow, so 12 data bytes give 14.
    reply.push_back(static_cast<BYTE>(2 + data.size()));
    reply.push_back(identify ? 0 : CommandNotImplemented);
    reply.push_back(device->deviceStatus);
    reply.insert(reply.end(), data.begin(), data.end());
    reply.push_back(CheckByte(&reply[frameStart], reply.size() - frameStart));
    return reply;
}

}  // namespace zv7sim
