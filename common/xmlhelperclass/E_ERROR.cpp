/*
 * Turns a communication error code into a text by indexing a table, after the codes outside the
 * table have been dealt with. ERR_DPV1_SPECIFIC is both the first code beyond the table and the
 * table's required length.
 */
#include "common/xmlhelperclass/E_ERROR.h"

#include <iterator>

namespace {

// Shared by negative codes and by the table entries 1, 31 and 52, which hold a place so that
// position and code stay equal.
constexpr const wchar_t* kUnknownError = L"unknown error";

// Texts of the codes 0 to 52, by code.
constexpr const wchar_t* kErrorTexts[] = {
    L"no error",
    kUnknownError,
    L"invalid XML document",
    L"no connection",
    L"request overflow",
    L"fieldbus error",
    L"connect failed",
    L"invalid gateway address",
    L"PQ Device components not installed",
    L"open connection",
    L"disconnect failed",
    L"invalid start node handle",
    L"HartRequest in action",
    L"invalid channel handle",
    L"RebuildStructure in action",
    L"No entry found",
    L"Multiple entries found",
    L"Device not present.",
    L"PA-Device-Data coud not be read.",
    L"create XML document failed",
    L"invalid board reference",
    L"invalid bus address",
    L"hardware failure",
    L"send Request failed",
    L"receive Response failed",
    L"invalid communication reference",
    L"invalid invoke ID",
    L"invalid request type",
    L"request pending",
    L"out of memory",
    L"response passing failed",
    kUnknownError,  // 31 has no text of its own
    L"invalid parameter",
    L"negative FDL response",
    L"no response from device (NA)",
    L"could not read install path",
    L"invalid Profibus Parameter",
    L"error read/write Profibus Parameter",
    L"could not start Profibus Master (stack)",
    L"profibus master not in ring (timeout)",
    L"could not activate SAP in driver",
    L"invalid response data (length or data)",
    L"new address already in use (setBusAddress)",
    L"slave did not accept new address",
    L"set new busaddress ist not supported by this slave",
    L"unknown DPV1 Error",
    L"DPV1 connection closed",
    L"DPV1 fault indication",
    L"DPV1 request rejected: invalid PDU length",
    L"DPV1 request rejected: paralel sercive",
    L"DPV1 abort indication (local)",
    L"DPV1 abort indication (extern)",
    kUnknownError,  // 52
};

}  // namespace

CComBSTR GetCommunicationErrorText(LONG code)
{
    // Has to come before the lookup, since a negative index would read in front of the array.
    if (code < 0)
        return CComBSTR(kUnknownError);
    // Codes from 53 up share one text, which does not contain the number itself.
    if (code >= ERR_DPV1_SPECIFIC)
        return CComBSTR(L"DPV1 specific error (decode,class,code)");
    // Adding or removing a text without changing ERR_DPV1_SPECIFIC stops the build. With 53
    // entries the last valid index is 52.
    static_assert(std::size(kErrorTexts) == ERR_DPV1_SPECIFIC);
    // Only 0 to 52 get this far; 21, for example, gives "invalid bus address".
    return CComBSTR(kErrorTexts[code]);
}
