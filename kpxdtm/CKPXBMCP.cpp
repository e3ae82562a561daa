/*
 * Assembles one length-prefixed binary record from the online parameter, the change id and the
 * slot children, then turns it into hexadecimal text. Build fetches and checks these parts before
 * it touches m_record, writes the change id into the user bytes, lays the parts down front to back
 * with a moving pointer and hands the result to ToHexText. m_record is shared by the calls on one
 * object and overwritten by each, so two calls must not overlap.
 */
#include "kpxdtm/CKPXBMCP.h"

#include "kpxdtm/CChangeID.h"
#include "kpxdtm/CKPXOnlineParameter.h"
#include "kpxdtm/IKPXSlotChildren.h"

#include <cstring>
#include <string>

namespace {

// The fixed head up to the parameter length (offsets 0..15).
constexpr BYTE SlaveFlagsActive = 0x80;
constexpr BYTE MaxDiagnosisLength = 0x7A;
constexpr BYTE MaxChannelDataLength = 0xF0;
// Offsets 18..24: station status, watchdog factors, delay, ident, group.
constexpr BYTE StationStatus = 0xB8;
constexpr BYTE WatchdogFactor1 = 0x02;
constexpr BYTE WatchdogFactor2 = 0x03;
constexpr BYTE MinStationDelay = 0x0B;
// The standard parameter bytes counted with the user bytes.
constexpr ULONG ParameterLengthExtra = 9;
constexpr ULONG EmptyTableLength = 2;

// Writes the low 16 bits only: MaxLength, 571 or 0x023B, goes out as 02 3B.
void PutBigEndian(BYTE* at, ULONG value)
{
    at[0] = static_cast<BYTE>(value >> 8);
    at[1] = static_cast<BYTE>(value);
}

}  // namespace

CKPXBMCP::CKPXBMCP(CKPXOnlineParameter* const* online, CChangeID* changeId, IKPXSlotChildren* const* children)
    : m_online(online), m_changeId(changeId), m_children(children)
{
}

bool CKPXBMCP::Build(CComBSTR* text)
{
    if (!text || !m_online || !*m_online || !m_changeId)
        return false;
    try {
        // The children are optional; without them the highest slot is 0. The holders are followed
        // at each call, so an object exchanged in between is picked up.
        IKPXSlotChildren* children = m_children ? *m_children : nullptr;
        const ULONG highestSlot = children ? children->GetHighestSlot() : 0;
        BYTE parameters[CKPXOnlineParameter::ParameterBufferLength] = {};
        ULONG parameterLength = 0;
        T_BMCP_CONFIG_AREA configuration;
        if (!(*m_online)->BuildBMCPParameterData(highestSlot, parameters, &parameterLength, &configuration))
            return false;
        // The lower bound guarantees six user bytes, enough for the change id at offsets 4 and 5,
        // and keeps the subtraction below from wrapping.
        if (parameterLength < CKPXOnlineParameter::ParameterLead + ChangeIdOffset + 2 ||
            parameterLength > CKPXOnlineParameter::ParameterBufferLength || configuration.count > ConfigCapacity)
            return false;
        const ULONG userLength = parameterLength - CKPXOnlineParameter::ParameterLead;
        BYTE* user = parameters + CKPXOnlineParameter::ParameterLead;
        // The id comes exchanged; written low byte first it stands high byte first.
        USHORT changeId = 0;
        if (!m_changeId->GetChangeId(&changeId))
            return false;
        user[ChangeIdOffset] = static_cast<BYTE>(changeId);
        user[ChangeIdOffset + 1] = static_cast<BYTE>(changeId >> 8);

        // With 10 user and 5 configuration bytes: 25 + 10 + 2 + 5 + 4 = 46.
        const ULONG total = HeadLength + userLength + 2 + configuration.count + TailLength;
        // Head fields that are zero, such as offsets 3, 5 and 24, are not written below and rely
        // on this.
        std::memset(m_record, 0, sizeof(m_record));
        BYTE* at = m_record;
        PutBigEndian(at, total);
        at[2] = SlaveFlagsActive;
        at[4] = MaxDiagnosisLength;
        at[6] = MaxChannelDataLength;
        // Counts from offset 16: two length bytes, the seven at 18 to 24 and the user bytes, so 10
        // user bytes give 19.
        PutBigEndian(at + 16, userLength + ParameterLengthExtra);
        at[18] = StationStatus;
        at[19] = WatchdogFactor1;
        at[20] = WatchdogFactor2;
        at[21] = MinStationDelay;
        PutBigEndian(at + 22, IdentNumber);
        at += HeadLength;
        std::memcpy(at, user, userLength);
        at += userLength;
        // This length includes its own two bytes: 5 configuration bytes give 7.
        PutBigEndian(at, configuration.count + 2);
        std::memcpy(at + 2, configuration.bytes, configuration.count);
        at += 2 + configuration.count;
        PutBigEndian(at, EmptyTableLength);
        PutBigEndian(at + 2, EmptyTableLength);
        return ToHexText(m_record, total, text);
    } catch (...) {
        return false;
    }
}

bool CKPXBMCP::ToHexText(const BYTE* bytes, ULONG length, CComBSTR* text)
{
    if (!text)
        return false;
    // Emptied before the length check, so a refused call leaves no older text behind.
    text->Empty();
    if (length > MaxLength || (length > 0 && !bytes))
        return false;
    if (length == 0) {
        *text = L" ";
        return true;
    }
    static constexpr wchar_t Digits[] = L"0123456789ABCDEF";
    std::wstring hex;
    hex.reserve(static_cast<std::size_t>(length) * 2);
    for (ULONG i = 0; i < length; ++i) {
        hex += Digits[bytes[i] >> 4];
        hex += Digits[bytes[i] & 0x0F];
    }
    *text = hex.c_str();
    return true;
}
