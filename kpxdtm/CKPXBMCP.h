// The bus-master configuration record of a PROFIBUS central module: the
// parameter set with which a class-1 DP master parameterises and configures
// the station, carried as hexadecimal text in the DTM's parameter document.
// Its user parameter data are the central module's and the slots' parameter
// blocks with the DTM's change id; its configuration data the catalogue's
// bytes of the central module and those each child reports for its slot.
//
// Record layout (U user bytes, K configuration bytes; 16-bit lengths big-endian):
//   0  length 31 + U + K     2  slave flags 0x80      3  slave type 0
//   4  diagnosis length 122  5  alarm length 0        6  channel data length 240
//   7  diagnosis delay 0     8  alarm mode 0          9  additional flags 0
//  10  C1 time-out 0        12  4 bytes reserved     16  parameter length U + 9
//  18  station status 0xB8  19  watchdog 2, 3        21  min station delay 11
//  22  ident 0x049A         24  group ident 0        25  U user bytes
//  25+U configuration length K + 2, K bytes, then address table 2 and user data 2.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

class CChangeID;
class CKPXOnlineParameter;
class IKPXSlotChildren;

class CKPXBMCP {
public:
    static constexpr ULONG HeadLength = 25;
    static constexpr ULONG TailLength = 4;
    static constexpr ULONG UserCapacity = 234;
    static constexpr ULONG ConfigCapacity = 306;
    static constexpr ULONG MaxLength = HeadLength + UserCapacity + 2 + ConfigCapacity + TailLength;
    // Where the change id stands in the user parameter data.
    static constexpr ULONG ChangeIdOffset = 4;
    static constexpr USHORT IdentNumber = 0x049A;

    // None is owned; the online parameter is read through its holder.
    CKPXBMCP(CKPXOnlineParameter* const* online, CChangeID* changeId, IKPXSlotChildren* const* children);
    CKPXBMCP(const CKPXBMCP&) = delete;
    CKPXBMCP& operator=(const CKPXBMCP&) = delete;

    // The whole record as text; false, text untouched, when a part cannot be built.
    bool Build(CComBSTR* text);
    // Two upper-case digits a byte; a blank for no byte; false and empty past MaxLength.
    static bool ToHexText(const BYTE* bytes, ULONG length, CComBSTR* text);

private:
    CKPXOnlineParameter* const* m_online;
    CChangeID* m_changeId;
    IKPXSlotChildren* const* m_children;
    BYTE m_record[MaxLength] = {};
};
