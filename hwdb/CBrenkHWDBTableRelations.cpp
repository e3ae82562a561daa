/*
 * Answers questions about hardware modules and their parameters, diagnoses, signals, operation
 * modes, choices and texts from the table rows held in m_store. A query usually turns a position
 * into a list row, follows that row's references to the detail, value and text rows, and copies
 * the result into the caller's structure. Parameters and diagnoses share FillCommonParts, while
 * signals are filled separately because their offsets and ranges need more data. The queries
 * report a missing row, a null result pointer or an exception as false, so callers can list
 * entries by raising the position until false comes back. Structures are filled after the required
 * lookups have succeeded.
 */
#include "hwdb/CBrenkHWDBTableRelations.h"

#include "common/helperclass/CBSTRConverter.h"
#include "common/xmlhelperclass/CBrenkXMLMsg.h"
#include "common/xmlhelperclass/CAllowedListRow.h"
#include "common/xmlhelperclass/CAllowedValueRow.h"
#include "common/xmlhelperclass/CDatabaseReleaseNotesRow.h"
#include "common/xmlhelperclass/CDiagnosticRow.h"
#include "common/xmlhelperclass/CModulDiagListRow.h"
#include "common/xmlhelperclass/CModulPrmListRow.h"
#include "common/xmlhelperclass/CModulRow.h"
#include "common/xmlhelperclass/CParameterRow.h"
#include "common/xmlhelperclass/CSignalDiagListRow.h"
#include "common/xmlhelperclass/CSignalListRow.h"
#include "common/xmlhelperclass/CSignalPrmListRow.h"
#include "common/xmlhelperclass/CSignalRangeRow.h"
#include "common/xmlhelperclass/CSignalRow.h"
#include "common/xmlhelperclass/CTelegrammRow.h"
#include "common/xmlhelperclass/CTextRow.h"
#include "common/xmlhelperclass/CValueRow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Positions of the interface are unsigned; the store counts in LONG.
bool ToPosition(ULONG position, LONG& out)
{
    // A position above 2147483647 is refused, since cast to LONG it would turn negative:
    // 0x80000000 would become the lowest LONG. Callers see this as the end of the list, and out
    // stays unset.
    if (position > static_cast<ULONG>(std::numeric_limits<LONG>::max()))
        return false;
    out = static_cast<LONG>(position);
    return true;
}

// A central module on Ethernet (or Ethernet/IP): it has no operation-mode
// variants and is not reached through PROFIBUS.
bool IsEthernetCentralModule(const CModulRow& row)
{
    const LONG typ = row.GetModulTyp();
    const LONG mode = row.GetFunctionMode();
    // Both conditions must hold: type 3 with mode 2 qualifies, type 2 with mode 0 does not. The
    // fixed Ethernet kinds in getModulInformation ask for type 3 with modes 2, 3 and 5, so the
    // rows they find satisfy this test. Keep the two places in step when a mode is added.
    return (typ == 3 || typ == 4) && (mode == 2 || mode == 3 || mode == 5);
}

// Replaces the variant's content with its own copy of the text. VariantClear releases what the
// variant held before, so out must be an initialised VARIANT; raw memory would make it free a
// random pointer. The copy belongs to the variant and is freed by the next VariantClear.
void SetText(VARIANT* out, const CComBSTR& text)
{
    ::VariantClear(out);
    out->vt = VT_BSTR;
    // A null m_str stands for an empty string, so the variant gets a real, empty BSTR. That way a
    // null result can only mean that the allocation failed.
    out->bstrVal = ::SysAllocStringLen(text.m_str ? text.m_str : L"", text.Length());
    if (out->bstrVal == nullptr) {
        // The type is reset before throwing so that the caller's variant does not claim to hold a
        // string. The exception ends in the catch block of the running query, which then returns
        // false.
        out->vt = VT_EMPTY;
        throw CComError(E_OUTOFMEMORY);
    }
}

// The name is passed in because the row holds only a text reference. Callers resolve it first and
// give up if it is missing, so info is not left half filled.
void FillModulInfo(const CModulRow& row, const CComBSTR& name, T_ZV7_MODULINFO& info)
{
    info.sTypNumber = row.GetTypNr();
    info.sModulName = name;
    info.uModulID = static_cast<ULONG>(row.GetModulID());
}

// Stores the number as VT_I4 whatever the datatype of the record; MakeTypedValue uses it as the
// starting point for its narrower types.
void SetNumber(VARIANT* out, LONG number)
{
    ::VariantClear(out);
    out->vt = VT_I4;
    out->lVal = number;
}

// The item flags the parameter, diagnosis and signal records give their
// number, name and tool tip: shown, not writable.
void MarkShownReadOnly(T_VALUE_ITEM& item)
{
    item.bWriteable = 0;
    item.bVisible = 1;
}

}  // namespace

// The queries use m_store without testing it, so a store must be present before the first query
// runs.
CBrenkHWDBTableRelations::CBrenkHWDBTableRelations(CBrenkXMLMsg* store) : m_store(store) { }

CBrenkHWDBTableRelations::~CBrenkHWDBTableRelations() = default;

// ---------------------------------------------------------------------
// Auxiliary operations

void CBrenkHWDBTableRelations::MakeTypedValue(LONG datatyp, LONG number, VARIANT* out)
{
    ::VariantClear(out);
    // The variant is already empty here, so an unknown datatype yields VT_EMPTY. The number is
    // stored as the type that the datatype asks for, which means that the same number can come out
    // differently: 5 becomes VARIANT_TRUE for BOOLEAN, 5.0 for FLOATIEEE and an empty string for
    // STRING.
    switch (datatyp) {
    case PQ_IF_ZV7VALUE_DATATYP_BOOLEAN:
        out->vt = VT_BOOL;
        out->boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case PQ_IF_ZV7VALUE_DATATYP_I8:
    case PQ_IF_ZV7VALUE_DATATYP_I16:
    case PQ_IF_ZV7VALUE_DATATYP_U8: {
        // The number first goes in as VT_I4 and is then converted in place, which lets
        // VariantChangeType do the range check. For U8, 200 becomes VT_UI1, while 300 overflows
        // and remains VT_I4 with its full value. I8 and I16 both end as VT_I2.
        SetNumber(out, number);
        const VARTYPE narrow = datatyp == PQ_IF_ZV7VALUE_DATATYP_U8 ? VT_UI1 : VT_I2;
        // A number that does not fit stays VT_I4: the conversion leaves it alone.
        ::VariantChangeType(out, out, 0, narrow);
        break;
    }
    // U16 and U32 also stay VT_I4, so readers of the variant must not expect an unsigned type
    // here.
    case PQ_IF_ZV7VALUE_DATATYP_I32:
    case PQ_IF_ZV7VALUE_DATATYP_U16:
    case PQ_IF_ZV7VALUE_DATATYP_U32: SetNumber(out, number); break;
    case PQ_IF_ZV7VALUE_DATATYP_FLOATIEEE:
        out->vt = VT_R4;
        out->fltVal = static_cast<float>(number);
        break;
    // The number is not used for these types; the variant gets an empty string, so a default or
    // limit of such a value carries no content.
    case PQ_IF_ZV7VALUE_DATATYP_STRING:
    case PQ_IF_ZV7VALUE_DATATYP_OCTEDSTRING:
    case PQ_IF_ZV7VALUE_DATATYP_BITAREA: SetText(out, CComBSTR(L"")); break;
    default: break;
    }
}

// Keeps the fraction whatever the datatype, unlike MakeTypedValue, which takes a whole number. The
// physical ends of a signal range rely on this.
void CBrenkHWDBTableRelations::MakeFloatValue(float number, VARIANT* out)
{
    ::VariantClear(out);
    out->vt = VT_R4;
    out->fltVal = number;
}

bool CBrenkHWDBTableRelations::IsDigit(wchar_t c)
{
    // Accepts the ASCII digits alone, so that subtracting L'0' in ParseVersionText gives a value
    // from 0 to 9.
    return c >= L'0' && c <= L'9';
}

// Packs up to four numbers separated by dots into one ULONG, the first in the highest byte, so
// that comparing two results as integers compares the versions. "V7.10.2" skips the V and gives 7,
// 10, 2 and 0, that is 0x070A0200. A text without digits gives 0, which
// getDatabaseReleaseNotesInformation treats as no version.
void CBrenkHWDBTableRelations::ParseVersionText(const CComBSTR& text, ULONG* out)
{
    if (out == nullptr)
        return;
    constexpr std::size_t MaxChars = 259;
    std::wstring_view view = text.View();
    // Text beyond the first 259 characters is ignored, and a number cut at that point counts with
    // the digits that remain.
    if (view.size() > MaxChars)
        view = view.substr(0, MaxChars);
    std::size_t pos = 0;
    while (pos < view.size() && !IsDigit(view[pos]))
        ++pos;
    ULONG packed = 0;
    if (pos < view.size()) {
        for (int part = 0; part < 4; ++part) {
            ULONG number = 0;  // its low eight bits, which is all that is kept
            std::size_t at = pos;
            while (at < view.size() && IsDigit(view[at])) {
                // Masking at each step keeps the number from overflowing however many digits
                // follow and gives the same low byte as masking at the end: 300 becomes 44.
                number = (number * 10 + static_cast<ULONG>(view[at] - L'0')) & 0xFF;
                ++at;
            }
            packed |= number << (24 - 8 * part);
            // The search for the dot skips whatever follows the digits, so "7b.3" reads as 7 and
            // 3. A part that does not start with a digit counts as 0.
            const std::size_t dot = view.find(L'.', pos);
            if (dot == std::wstring_view::npos)
                break;
            pos = dot + 1;
        }
    }
    *out = packed;
}

// Finds one text by its ID and language. The text argument is assigned on success alone, so
// callers that go on without a text must supply their own fallback.
bool CBrenkHWDBTableRelations::LookupText(LONG textID, LONG eLanguage, CComBSTR& text)
{
    CTextRow row;
    if (!m_store->GetText(textID, eLanguage, &row))
        return false;
    text = row.GetText();
    return true;
}

bool CBrenkHWDBTableRelations::FindModul(LONG modulID, CModulRow& row)
{
    return m_store->GetModulByID(modulID, &row);
}

bool CBrenkHWDBTableRelations::GetChoiceText(LONG allowedListID, LONG position, LONG eLanguage, CComBSTR& text,
                                             ULONG* handle)
{
    // Emptied up front, so that a record being reused cannot show the text of an earlier choice
    // when no new one is found.
    text = L"";
    CAllowedListRow listRow;
    // The position comes from a value's default, which may be negative; that is refused here
    // before the store is asked.
    if (position < 0 || !m_store->GetAllowedListAt(position, allowedListID, &listRow))
        return false;
    *handle = static_cast<ULONG>(listRow.GetAllowedValueRef());
    CAllowedValueRow valueRow;
    CComBSTR choiceText;
    // A choice without a value row or text still counts as found: the handle is set, the text
    // stays empty and the result is true.
    if (m_store->GetAllowedValue(listRow.GetAllowedValueRef(), &valueRow) &&
        LookupText(valueRow.GetTextRef(), eLanguage, choiceText)) {
        text = choiceText;
    }
    return true;
}

void CBrenkHWDBTableRelations::FillCommonParts(const CValueRow& v, LONG eLanguage, T_ZV7_VALUE& record)
{
    // Fills what parameters and diagnoses have in common: value, display, choice, mapping and
    // limits. The callers add the handle, number, name, tool tip and the flags of the value itself
    // afterwards. Nothing here reports failure, so the caller must have found the value row
    // beforehand.
    const LONG datatyp = v.GetDatatyp();
    record.bInsecure = 0;
    MarkShownReadOnly(record.nr);
    MarkShownReadOnly(record.name);
    MarkShownReadOnly(record.tooltip);
    MakeTypedValue(datatyp, v.GetDefault(), &record.value.vValue);
    // Only a 32-bit whole number is shown as a version; everything else as its type says.
    const bool word = datatyp == PQ_IF_ZV7VALUE_DATATYP_I32 || datatyp == PQ_IF_ZV7VALUE_DATATYP_U32;
    // A version display asked for on any type other than I32 or U32, such as U16, falls back to
    // the plain number.
    record.display = v.GetDisplay() == E_ZV7_VALUE_DISPLAY_VERSION && word ? E_ZV7_VALUE_DISPLAY_VERSION
                                                                           : E_ZV7_VALUE_DISPLAY_NUMBER;

    // A reference of 0 means that the value has no list of choices. Otherwise the default counts
    // as a position from 0, so a default of 2 selects the third entry of the list and not the
    // entry whose raw value is 2.
    if (v.GetAllowedListRef() != 0) {
        record.choice.bValid = 1;
        record.choice.uChoicelistHandle = static_cast<ULONG>(v.GetAllowedListRef());
        // The default value is the position of the current choice in its list.
        GetChoiceText(v.GetAllowedListRef(), v.GetDefault(), eLanguage, record.choice.currentChoiceString,
                      &record.choice.uCurrentChoiceHandle);
    } else {
        record.choice.bValid = 0;
    }

    record.mapping.eDatatyp = static_cast<PQ_IF_ZV7VALUE_DATATYP>(datatyp);
    record.mapping.ubitLen = static_cast<ULONG>(v.GetBitLen());
    record.mapping.uoffsetBit = static_cast<BYTE>(v.GetBitOffset());
    // Both offsets come from the same column here. The signal query computes a separate DP offset
    // instead, because signal data lie in the module's telegram.
    record.mapping.uoffsetByteSB = static_cast<BYTE>(v.GetByteOffset());
    record.mapping.uoffsetByteDP = static_cast<BYTE>(v.GetByteOffset());

    // Equal bounds, for example 0 and 0, stand for a value without limits. The limit variants are
    // then left as they are, so readers must look at bValid first.
    if (v.GetMin() == v.GetMax()) {
        record.limit.bValid = 0;
    } else {
        record.limit.bValid = 1;
        MakeTypedValue(datatyp, v.GetMin(), &record.limit.lower.vValue);
        MakeTypedValue(datatyp, v.GetMax(), &record.limit.upper.vValue);
    }
}

// ---------------------------------------------------------------------
// Module queries

bool CBrenkHWDBTableRelations::getModulInformation(LONG eModulType, LONG eLanguage, ULONG* position,
                                                   T_ZV7_MODULINFO* modulInfo)
{
    // Works in two ways. The kinds with a fixed function mode use *position as an index among the
    // rows of one type and mode and leave it unchanged, so the caller moves on itself. For other
    // kinds *position is the cursor of a scan and is moved here.
    try {
        if (position == nullptr || modulInfo == nullptr)
            return false;
        CModulRow row;
        // A negative value marks a kind without a fixed mode. It cannot be 0, because 0 is the
        // mode used for E_IF_KPX_PB.
        LONG fixedMode = -1;
        LONG fixedTyp = 3;
        switch (eModulType) {
        case E_IF_KPX_PB:
            fixedTyp = 2;
            fixedMode = 0;
            break;
        case E_IF_KPX_ETH: fixedMode = 2; break;
        case E_IF_KPX_ETH_IP: fixedMode = 3; break;
        case ModulKindEthernetMode5: fixedMode = 5; break;
        default: break;
        }
        if (fixedMode >= 0) {
            LONG at;
            if (!ToPosition(*position, at) || !m_store->GetModulByTypeAndFunctionModeAt(at, fixedTyp, fixedMode, &row))
                return false;
        } else {
            // A scan over the module types of the kind: every row examined
            // moves the position on, and only the variant in its default
            // function mode stands for its type.
            for (;;) {
                LONG at;
                if (!ToPosition(*position, at) || !m_store->GetModulByTypeAt(at, eModulType, &row))
                    return false;
                // Moved before the test, so that the next call starts behind the row returned now.
                // If only row 1 of rows 0 to 2 is in its default mode, a call with 0 returns row 1
                // and leaves 2; the next call examines row 2, finds nothing at 3 and returns
                // false.
                ++*position;
                if (row.GetFunctionMode() == row.GetDefaultFunctionMode())
                    break;
            }
        }
        CComBSTR name;
        // A module without a text in this language fails the call. After a scan *position already
        // stands behind that row.
        if (!LookupText(row.GetTextRef(), eLanguage, name))
            return false;
        FillModulInfo(row, name, *modulInfo);
        return true;
    } catch (...) {
        return false;
    }
}

// Finds a module by its ID, but for the type E_IF_GRT it may answer with another row: the variant
// of the same type number in its default function mode. The returned uModulID can therefore differ
// from the ID asked for. If no such variant exists, the row found first is reported.
bool CBrenkHWDBTableRelations::getModulInformationByModulID(LONG modulID, LONG eLanguage, T_ZV7_MODULINFO* modulInfo)
{
    try {
        if (modulInfo == nullptr)
            return false;
        CModulRow row;
        if (!FindModul(modulID, row))
            return false;
        CComBSTR name;
        // The result is not tested yet, since a default variant found below replaces both the row
        // and its text.
        bool found = LookupText(row.GetTextRef(), eLanguage, name);
        if (row.GetModulTyp() == E_IF_GRT) {
            // Every variant of an I/O module type reports the variant in
            // its default function mode.
            const CComBSTR typNr = row.GetTypNr();
            CModulRow variant;
            for (LONG at = 0; m_store->GetModulByTypNrAt(at, typNr, &variant); ++at) {
                // The store query is given only the type number, so the module type is tested here
                // as well. The first row that fits ends the search.
                if (variant.GetModulTyp() == E_IF_GRT && variant.GetTypNr() == typNr &&
                    variant.GetFunctionMode() == variant.GetDefaultFunctionMode()) {
                    row = variant;
                    name.Empty();
                    // From here on only the variant's text counts. If it is missing the query
                    // fails, even when the row asked for has a text of its own.
                    found = LookupText(row.GetTextRef(), eLanguage, name);
                    break;
                }
            }
        }
        if (!found)
            return false;
        FillModulInfo(row, name, *modulInfo);
        return true;
    } catch (...) {
        return false;
    }
}

// Carries the lookup and the exception handling for queries that need nothing but the module row.
// The reader runs only when the row was found, and its own result is passed on, so it can still
// refuse the data. Callers test their result pointers before coming here.
template <class Read>
bool CBrenkHWDBTableRelations::ReadModul(LONG modulID, Read read)
{
    try {
        CModulRow row;
        return FindModul(modulID, row) && read(row);
    } catch (...) {
        return false;
    }
}

// The return value says whether the module was found; the answer itself is in *isPBDtm. That is
// true for any module that is not an Ethernet central module, not just for central modules on
// PROFIBUS.
bool CBrenkHWDBTableRelations::isProfibusKPX(LONG modulID, bool* isPBDtm)
{
    return isPBDtm != nullptr && ReadModul(modulID, [&](const CModulRow& row) {
               *isPBDtm = !IsEthernetCentralModule(row);
               return true;
           });
}

// Both pointers are required, even if the caller needs only one range. Neither target is written
// when the module is not found.
bool CBrenkHWDBTableRelations::getRegisterCoilRanges(LONG modulID, ULONG* input, ULONG* output)
{
    return input != nullptr && output != nullptr && ReadModul(modulID, [&](const CModulRow& row) {
               *input = static_cast<ULONG>(row.GetRangeInput());
               *output = static_cast<ULONG>(row.GetRangeOutput());
               return true;
           });
}

bool CBrenkHWDBTableRelations::getModulSignalsToPrint(LONG modulID, LONG* signalsToPrint)
{
    return signalsToPrint != nullptr && ReadModul(modulID, [&](const CModulRow& row) {
               *signalsToPrint = row.GetSignalsToPrint();
               return true;
           });
}

bool CBrenkHWDBTableRelations::getModulHartChannels(LONG modulID, LONG* hartChannels)
{
    return hartChannels != nullptr && ReadModul(modulID, [&](const CModulRow& row) {
               *hartChannels = row.GetHARTChann();
               return true;
           });
}

// Reports the row found for the hardware number as it is, without the change to the default
// variant that getModulInformationByModulID makes.
bool CBrenkHWDBTableRelations::getModulInformationByHardwareID(LONG hardwareID, LONG eLanguage,
                                                               T_ZV7_MODULINFO* modulInfo)
{
    try {
        CModulRow row;
        CComBSTR name;
        if (modulInfo == nullptr || !m_store->GetModulByHardwareNumber(hardwareID, &row) ||
            !LookupText(row.GetTextRef(), eLanguage, name))
            return false;
        FillModulInfo(row, name, *modulInfo);
        return true;
    } catch (...) {
        return false;
    }
}

// Combines the module row with the telegram row it refers to; without either the query fails and
// configInfo stays untouched. The SB and DP lengths are kept apart because they can differ, and
// getSignalInformation derives its offset correction from that difference.
bool CBrenkHWDBTableRelations::getModulConfigInformation(LONG modulID, PQ_IF_ZV7ConfigInfo* configInfo)
{
    try {
        CModulRow row;
        CTelegrammRow telegram;
        if (configInfo == nullptr || !FindModul(modulID, row) || !m_store->GetTelegramm(row.GetTelRef(), &telegram))
            return false;
        configInfo->group = static_cast<ULONG>(row.GetGroup());
        configInfo->functionMode = static_cast<ULONG>(row.GetFunctionMode());
        configInfo->hardwareNumber = static_cast<ULONG>(row.GetHardwareNumber());
        configInfo->lenByteInSB = static_cast<ULONG>(telegram.GetInputLen());
        configInfo->lenByteOutSB = static_cast<ULONG>(telegram.GetOutputLen());
        configInfo->lenByteInDP = static_cast<ULONG>(telegram.GetInputLenDP());
        configInfo->lenByteOutDP = static_cast<ULONG>(telegram.GetOutputLenDP());
        configInfo->lenByteAlarm = static_cast<ULONG>(telegram.GetAlarmLen());
        return true;
    } catch (...) {
        return false;
    }
}

bool CBrenkHWDBTableRelations::getModulConfigInformationBMCP(LONG modulID, T_ZV7_BMCP_MODULE* modulConf)
{
    return modulConf != nullptr && ReadModul(modulID, [&](const CModulRow& row) {
               // An empty or missing text, a pair that is no hexadecimal
               // byte and more than 18 bytes all fail.
               BYTE bytes[ZV7_BMCP_CONFIG_SIZE] = {};
               // The count goes in as the room in the buffer and comes back as the number of bytes
               // converted.
               BYTE count = static_cast<BYTE>(ZV7_BMCP_CONFIG_SIZE);
               if (!CBSTRConverter().BSTRToByteArray(row.GetDPConfigData(), bytes, count) || count == 0)
                   return false;
               // The bytes are converted in a local buffer first, so a bad text leaves modulConf
               // unchanged. Only the converted bytes are copied; whatever lies behind dataLength
               // in bmcpConfig keeps its old content and must not be read.
               std::copy(bytes, bytes + count, modulConf->bmcpConfig);
               modulConf->dataLength = count;
               return true;
           });
}

// ---------------------------------------------------------------------
// Parameter queries

bool CBrenkHWDBTableRelations::FillParameter(LONG parameterRef, LONG parameterNumber, LONG eLanguage,
                                             T_ZV7_VALUE& record)
{
    // Serves both module and signal parameters, which differ only in the list that leads here. The
    // parameter and value rows are required and are fetched before the record is touched; a
    // missing name or tool tip merely becomes empty.
    CParameterRow parameter;
    if (!m_store->GetParameter(parameterRef, &parameter))
        return false;
    CComBSTR name(L"");
    CComBSTR tooltip(L"");
    if (!LookupText(parameter.GetTextRef(), eLanguage, name))
        name = L"";
    if (!LookupText(parameter.GetToolTipRef(), eLanguage, tooltip))
        tooltip = L"";
    CValueRow value;
    if (!m_store->GetValue(parameter.GetValueRef(), &value))
        return false;

    FillCommonParts(value, eLanguage, record);
    record.handle = parameter.GetParameterID();
    // Only ColumnOff hides the parameter; any other content of the column shows it. The access
    // level below follows the same pattern for writing.
    record.visible = parameter.GetVisible() == ColumnOff ? 0 : 1;
    // The number belongs to the list entry, whereas the handle identifies the parameter itself.
    SetNumber(&record.nr.vValue, parameterNumber);
    SetText(&record.name.vValue, name);
    SetText(&record.tooltip.vValue, tooltip);
    record.value.bVisible = 1;
    record.value.bWriteable = parameter.GetAcessLevel() == ColumnOff ? 0 : 1;
    record.signal.bValid = 0;
    return true;
}

// Only list entries of CurrentPrmVersion are asked for, so the index counts within that version
// and not over the whole list of the module.
bool CBrenkHWDBTableRelations::getParameterInformation(LONG modulID, LONG eLanguage, ULONG index,
                                                       T_ZV7_VALUE* paramInfo)
{
    try {
        LONG at;
        CModulPrmListRow listRow;
        if (paramInfo == nullptr || !ToPosition(index, at) ||
            !m_store->GetModulPrmListAt(at, modulID, CurrentPrmVersion, &listRow))
            return false;
        return FillParameter(listRow.GetParameterRef(), listRow.GetParameterNumber(), eLanguage, *paramInfo);
    } catch (...) {
        return false;
    }
}

// Takes one step more than the module query: the signal row supplies the reference to its
// parameter list, and the position counts within that list.
bool CBrenkHWDBTableRelations::getSignalParameterInformation(LONG signalID, LONG eLanguage, ULONG position,
                                                             T_ZV7_VALUE* paramInfo)
{
    try {
        LONG at;
        CSignalRow signal;
        CSignalPrmListRow listRow;
        if (paramInfo == nullptr || !ToPosition(position, at) || !m_store->GetSignal(signalID, &signal) ||
            !m_store->GetSignalPrmListAt(at, signal.GetSignalPrmRef(), CurrentPrmVersion, &listRow))
            return false;
        return FillParameter(listRow.GetParameterRef(), listRow.GetParameterNumber(), eLanguage, *paramInfo);
    } catch (...) {
        return false;
    }
}

// Lets one body serve parameters, diagnoses and signals: the member pointer chooses the store
// lookup, and the row type follows from it. The row type must offer GetTextRef and GetToolTipRef.
// Both texts are required here, so a missing tool tip fails the call, while the information
// queries replace it with an empty one. The results are assigned after both were found.
template <class Row>
bool CBrenkHWDBTableRelations::NameAndToolTipOf(bool (CBrenkXMLMsg::*lookup)(LONG, Row*), LONG id, LONG eLanguage,
                                                CComBSTR& name, CComBSTR& tooltip)
{
    try {
        Row row;
        CComBSTR nameText;
        CComBSTR tipText;
        if (!(m_store->*lookup)(id, &row) || !LookupText(row.GetTextRef(), eLanguage, nameText) ||
            !LookupText(row.GetToolTipRef(), eLanguage, tipText))
            return false;
        name = nameText;
        tooltip = tipText;
        return true;
    } catch (...) {
        return false;
    }
}

bool CBrenkHWDBTableRelations::getParameterName(LONG paramhandle, LONG eLanguage, CComBSTR& currentname,
                                                CComBSTR& currenttooltip)
{
    return NameAndToolTipOf(&CBrenkXMLMsg::GetParameter, paramhandle, eLanguage, currentname, currenttooltip);
}

bool CBrenkHWDBTableRelations::getDiagnoseName(LONG diaghandle, LONG eLanguage, CComBSTR& currentname,
                                               CComBSTR& currenttooltip)
{
    return NameAndToolTipOf(&CBrenkXMLMsg::GetDiagnostic, diaghandle, eLanguage, currentname, currenttooltip);
}

bool CBrenkHWDBTableRelations::getSignalName(LONG signalhandle, LONG eLanguage, CComBSTR& currentname,
                                             CComBSTR& currenttooltip)
{
    return NameAndToolTipOf(&CBrenkXMLMsg::GetSignal, signalhandle, eLanguage, currentname, currenttooltip);
}

// ---------------------------------------------------------------------
// Diagnosis queries

bool CBrenkHWDBTableRelations::FillDiagnosis(LONG diagnosticRef, LONG diagnosticNumber, LONG eLanguage,
                                             T_ZV7_VALUE& record)
{
    // Like FillParameter, but stricter about the name: a diagnosis without one fails. A missing
    // tool tip is still replaced by an empty text.
    CDiagnosticRow diagnostic;
    if (!m_store->GetDiagnostic(diagnosticRef, &diagnostic))
        return false;
    CComBSTR name;
    if (!LookupText(diagnostic.GetTextRef(), eLanguage, name))
        return false;
    CComBSTR tooltip(L"");
    if (!LookupText(diagnostic.GetToolTipRef(), eLanguage, tooltip))
        tooltip = L"";
    CValueRow value;
    if (!m_store->GetValue(diagnostic.GetValueRef(), &value))
        return false;

    FillCommonParts(value, eLanguage, record);
    record.handle = diagnostic.GetDiagID();
    record.visible = 1;
    SetNumber(&record.nr.vValue, diagnosticNumber);
    SetText(&record.name.vValue, name);
    SetText(&record.tooltip.vValue, tooltip);
    record.value.bVisible = 1;
    record.value.bWriteable = 1;
    record.signal.bValid = 0;
    return true;
}

// The module row serves only as a check that the module exists; the list is read with modulID
// itself.
bool CBrenkHWDBTableRelations::getDiagnoseInformation(LONG modulID, LONG eLanguage, ULONG position,
                                                      T_ZV7_VALUE* diagInfo)
{
    try {
        LONG at;
        CModulRow modul;
        CModulDiagListRow listRow;
        if (diagInfo == nullptr || !ToPosition(position, at) || !FindModul(modulID, modul) ||
            !m_store->GetModulDiagListAt(at, modulID, &listRow))
            return false;
        return FillDiagnosis(listRow.GetDiagnosticRef(), listRow.GetDiagnosticNumber(), eLanguage, *diagInfo);
    } catch (...) {
        return false;
    }
}

// Follows the signal's own diagnosis reference to its list, then fills the record in the same way
// as for a module diagnosis.
bool CBrenkHWDBTableRelations::getSignalDiagnoseInformation(LONG signalID, LONG eLanguage, ULONG position,
                                                            T_ZV7_VALUE* diagInfo)
{
    try {
        LONG at;
        CSignalRow signal;
        CSignalDiagListRow listRow;
        if (diagInfo == nullptr || !ToPosition(position, at) || !m_store->GetSignal(signalID, &signal) ||
            !m_store->GetSignalDiagListAt(at, signal.GetSignalDiagRef(), &listRow))
            return false;
        return FillDiagnosis(listRow.GetDiacnosticRef(), listRow.GetDiagnosticNumber(), eLanguage, *diagInfo);
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------
// Signal queries

bool CBrenkHWDBTableRelations::getSignalInformation(LONG modulID, LONG eLanguage, ULONG position,
                                                    T_ZV7_VALUE* signalInfo)
{
    // Gathers the list entry, signal, module, telegram, name and value rows, which are all
    // required, and a range row, which is optional. The record is written only after these
    // lookups, so a missing row leaves it unchanged. The value part resembles FillCommonParts, but
    // offers no choice and corrects the DP offset.
    try {
        LONG at;
        CSignalListRow listRow;
        CSignalRow signal;
        if (signalInfo == nullptr || !ToPosition(position, at) || !m_store->GetSignalListAt(at, modulID, &listRow) ||
            !m_store->GetSignal(listRow.GetSiganalRef(), &signal))
            return false;
        CSignalRangeRow range;
        // A signal may have no range row; the result is kept so that the scaling can fall back to
        // 0 to 1 further down.
        const bool withRange = m_store->GetSignalRange(signal.GetSignalRangeRef(), &range);
        CComBSTR tooltip(L"");
        if (!LookupText(signal.GetToolTipRef(), eLanguage, tooltip))
            tooltip = L"";
        CModulRow modul;
        CTelegrammRow telegram;
        CComBSTR name;
        CValueRow value;
        if (!FindModul(modulID, modul) || !m_store->GetTelegramm(modul.GetTelRef(), &telegram) ||
            !LookupText(signal.GetTextRef(), eLanguage, name) || !m_store->GetValue(signal.GetProcessDataRef(), &value))
            return false;

        T_ZV7_VALUE& r = *signalInfo;
        const LONG d = value.GetDatatyp();
        // Direction 1 is an output and anything else counts as an input. This decides which
        // telegram lengths correct the offset and whether a check box is offered.
        const bool output = signal.GetDirection() == 1;
        r.bInsecure = 0;
        r.handle = signal.GetSignalID();
        r.visible = 1;
        SetNumber(&r.nr.vValue, listRow.GetSignalNumber());
        SetText(&r.name.vValue, name);
        SetText(&r.tooltip.vValue, tooltip);
        MarkShownReadOnly(r.nr);
        MarkShownReadOnly(r.name);
        MarkShownReadOnly(r.tooltip);
        r.value.bVisible = 1;
        r.value.bWriteable = 1;
        MakeTypedValue(d, value.GetDefault(), &r.value.vValue);
        r.choice.bValid = 0;

        r.mapping.eDatatyp = static_cast<PQ_IF_ZV7VALUE_DATATYP>(d);
        r.mapping.ubitLen = static_cast<ULONG>(value.GetBitLen());
        r.mapping.uoffsetBit = static_cast<BYTE>(value.GetBitOffset());
        r.mapping.uoffsetByteSB = static_cast<BYTE>(value.GetByteOffset());
        // The service-bus data carry a head that the PROFIBUS data lack.
        const LONG correction = output ? telegram.GetOutputLen() - telegram.GetOutputLenDP()
                                       : telegram.GetInputLen() - telegram.GetInputLenDP();
        // The difference of the two telegram lengths is the size of the head, and taking it off
        // gives the place in the PROFIBUS data. With an output length of 12 and a DP length of 8
        // the correction is 4, so byte 6 on the service bus is byte 2 on PROFIBUS.
        r.mapping.uoffsetByteDP = static_cast<BYTE>(r.mapping.uoffsetByteSB - static_cast<BYTE>(correction));
        if (value.GetMin() == value.GetMax()) {
            r.limit.bValid = 0;
        } else {
            r.limit.bValid = 1;
            MakeTypedValue(d, value.GetMin(), &r.limit.lower.vValue);
            MakeTypedValue(d, value.GetMax(), &r.limit.upper.vValue);
        }

        T_SIGNAL_INFO& s = r.signal;
        s.bValid = 1;
        s.tag = name;
        s.note = L"";
        s.terminal = signal.GetTerminal();
        s.typestring = name;
        s.registerCoil.bValid = 0;
        s.registerCoil.registerCoil = L"";
        s.output = output ? 1 : 0;
        // These lengths describe the telegram of the whole module, not the share of this signal.
        s.inputLen = static_cast<ULONG>(telegram.GetInputLen());
        s.outputLen = static_cast<ULONG>(telegram.GetOutputLen());
        s.alarmLen = static_cast<ULONG>(telegram.GetAlarmLen());
        s.limitInt.bValid = 1;
        s.limitPhys.bValid = 1;
        if (withRange) {
            const float phys0 = range.GetPhys0_x0025_();
            const float phys100 = range.GetPhys100_x0025_();
            // The digital ends take the datatype of the signal, while the physical ends stay VT_R4
            // so that they keep their fractions.
            MakeTypedValue(d, range.GetDigiMin(), &s.digiMin.vValue);
            MakeTypedValue(d, range.GetDigiMax(), &s.digiMax.vValue);
            MakeTypedValue(d, range.GetDigi0_x0025_(), &s.digi0.vValue);
            MakeTypedValue(d, range.GetDigi100_x0025_(), &s.digi100.vValue);
            MakeFloatValue(phys0, &s.phys0.vValue);
            MakeFloatValue(phys100, &s.phys100.vValue);
            s.unit = range.GetEUUnit();
            MakeTypedValue(d, value.GetDefault(), &s.messInt.vValue);
            MakeTypedValue(d, range.GetDigiMin(), &s.limitInt.lower.vValue);
            MakeTypedValue(d, range.GetDigiMax(), &s.limitInt.upper.vValue);
            // The whole part toward 0, kept within the 32-bit range.
            const double whole = std::trunc(static_cast<double>(phys0));
            // Converting a double outside the LONG range is undefined in C++, hence the clamp, and
            // NaN or infinity gives 0. So -3.7 becomes -3 and 1e12 becomes 2147483647.
            const LONG wholePart =
                std::isfinite(whole) ? static_cast<LONG>(std::clamp(whole, -2147483648.0, 2147483647.0)) : 0;
            MakeTypedValue(d, wholePart, &s.messPhys.vValue);
            MakeFloatValue(phys0, &s.limitPhys.lower.vValue);
            MakeFloatValue(phys100, &s.limitPhys.upper.vValue);
        } else {
            // Without a range row the signal runs from 0 to 1, both digitally and physically, and
            // has no unit. For a BOOLEAN signal the digital ends thus become false and true.
            MakeTypedValue(d, 0, &s.digiMin.vValue);
            MakeTypedValue(d, 1, &s.digiMax.vValue);
            MakeTypedValue(d, 0, &s.digi0.vValue);
            MakeTypedValue(d, 1, &s.digi100.vValue);
            MakeFloatValue(0.0f, &s.phys0.vValue);
            MakeFloatValue(1.0f, &s.phys100.vValue);
            s.unit = L"";
            MakeTypedValue(d, 0, &s.messInt.vValue);
            MakeTypedValue(d, 0, &s.limitInt.lower.vValue);
            MakeTypedValue(d, 1, &s.limitInt.upper.vValue);
            MakeFloatValue(0.0f, &s.messPhys.vValue);
            MakeFloatValue(0.0f, &s.limitPhys.lower.vValue);
            MakeFloatValue(1.0f, &s.limitPhys.upper.vValue);
        }
        // Only outputs get a check box, and its kind depends on the datatype: BOOLEAN is digital,
        // everything else analog. It starts out unselected.
        if (!output)
            s.checkbox = E_IF_ZV7_CHECKBOX_NONE;
        else
            s.checkbox = d == PQ_IF_ZV7VALUE_DATATYP_BOOLEAN ? E_IF_ZV7_CHECKBOX_DIGITAL : E_IF_ZV7_CHECKBOX_ANALOG;
        s.checkboxSelected = E_IF_ZV7_CHECKBOX_NONE_SELECTED;
        s.intValid = 0;
        return true;
    } catch (...) {
        return false;
    }
}

// Finds the entry by the signal number within the module and returns the signal reference, not a
// number. The result can be passed on to getSignalName, which uses the same signal lookup as
// getSignalInformation.
bool CBrenkHWDBTableRelations::getSignalNumber(LONG modulID, LONG signalNumber, LONG* signalhandle)
{
    try {
        CSignalListRow row;
        if (signalhandle == nullptr || !m_store->GetSignalListEntry(modulID, signalNumber, &row))
            return false;
        *signalhandle = row.GetSiganalRef();
        return true;
    } catch (...) {
        return false;
    }
}

// Gives the same kind of reference as getSignalNumber, but selects the entry by its position in
// the module's list, so it suits a loop over the signals.
bool CBrenkHWDBTableRelations::getSignalHandle(LONG modulID, ULONG position, LONG* signalhandle)
{
    try {
        LONG at;
        CSignalListRow row;
        if (signalhandle == nullptr || !ToPosition(position, at) || !m_store->GetSignalListAt(at, modulID, &row))
            return false;
        *signalhandle = row.GetSiganalRef();
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------
// Operation modes

bool CBrenkHWDBTableRelations::getOperationMode(LONG modulID, LONG /*eLanguage*/, ULONG position,
                                                T_ZV7_OPERATIONMODE* mode)
{
    // Lists the operation modes of a module as the rows that share its type number, one per
    // position. The language is not used, since no text is looked up.
    try {
        CModulRow asked;
        if (mode == nullptr || !FindModul(modulID, asked))
            return false;
        CModulRow result;
        if (IsEthernetCentralModule(asked)) {
            // An Ethernet central module has just one mode, its own, so position 0 returns the
            // module itself and position 1 already ends the list.
            if (position != 0)
                return false;
            result = asked;
        } else {
            LONG at;
            if (!ToPosition(position, at) || !m_store->GetModulByTypNrAt(at, asked.GetTypNr(), &result))
                return false;
        }
        mode->uMode = result.GetFunctionMode();
        mode->sSubfamily = result.GetSubFamily();
        mode->sTypNr = result.GetTypNr();
        // The ID of the variant at this position, while currentModulID repeats the ID asked for.
        // If modules 10 and 11 share a type number, asking for 10 at position 1 may give 11 here
        // and 10 there, which lets the caller see which mode is the current one.
        mode->modulID = result.GetModulID();
        mode->currentModulID = modulID;
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------
// Choice queries

bool CBrenkHWDBTableRelations::getChoiceInformation(LONG allowedListRef, LONG eLanguage, ULONG position,
                                                    T_ZV7_CHOICE* choice)
{
    // Goes from the position to the list entry, its allowed value and its text. Unlike
    // GetChoiceText, which accepts a choice without a text, this fails if any of them is missing.
    // The handle returned is the one getAllowedValueInformation takes.
    try {
        LONG at;
        CAllowedListRow listRow;
        CAllowedValueRow valueRow;
        CComBSTR text;
        if (choice == nullptr || !ToPosition(position, at) ||
            !m_store->GetAllowedListAt(at, allowedListRef, &listRow) ||
            !m_store->GetAllowedValue(listRow.GetAllowedValueRef(), &valueRow) ||
            !LookupText(valueRow.GetTextRef(), eLanguage, text))
            return false;
        choice->name = text;
        choice->uChoiceHandle = static_cast<ULONG>(listRow.GetAllowedValueRef());
        return true;
    } catch (...) {
        return false;
    }
}

// Searches the list for a raw value, not for a position: with entries of the values 5 and 7,
// asking for 7 finds the second one. The first entry with a matching value and a text wins, and
// both results stay unchanged if there is none.
bool CBrenkHWDBTableRelations::getChoiceInformationByValue(LONG allowedListRef, LONG value, LONG eLanguage,
                                                           LONG* choicehandle, CComBSTR& choicestring)
{
    try {
        if (choicehandle == nullptr)
            return false;
        CAllowedListRow listRow;
        for (LONG at = 0; m_store->GetAllowedListAt(at, allowedListRef, &listRow); ++at) {
            CAllowedValueRow valueRow;
            CComBSTR text;
            // An entry whose value matches but whose text is missing is passed over.
            if (m_store->GetAllowedValue(listRow.GetAllowedValueRef(), &valueRow) && valueRow.GetValue() == value &&
                LookupText(valueRow.GetTextRef(), eLanguage, text)) {
                *choicehandle = listRow.GetAllowedValueRef();
                choicestring = text;
                return true;
            }
        }
        return false;
    } catch (...) {
        return false;
    }
}

// The way back from getChoiceInformationByValue: it turns a choice handle into its raw value and
// text. No list is needed, because the handle refers directly to the allowed value.
bool CBrenkHWDBTableRelations::getAllowedValueInformation(LONG choicehandle, LONG eLanguage, LONG* rawval,
                                                          CComBSTR& choicestring)
{
    try {
        CAllowedValueRow row;
        CComBSTR text;
        if (rawval == nullptr || !m_store->GetAllowedValue(choicehandle, &row) ||
            !LookupText(row.GetTextRef(), eLanguage, text))
            return false;
        *rawval = row.GetValue();
        choicestring = text;
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------
// Texts

bool CBrenkHWDBTableRelations::getText(LONG textID, LONG eLanguage, CComBSTR& text)
{
    try {
        // Looked up into a local first, so the caller's text stays as it was when the query fails.
        CComBSTR found;
        if (!LookupText(textID, eLanguage, found))
            return false;
        text = found;
        return true;
    } catch (...) {
        return false;
    }
}

bool CBrenkHWDBTableRelations::getKPXStateByValue(BYTE state, LONG eLanguage, CComBSTR& statestring)
{
    try {
        CComBSTR text;
        // Bit 0x08 takes precedence over the lower three bits, and the upper four bits have no
        // influence. A state of 0x0A therefore starts with the fault text, 0x02 with the active
        // text, and 0x10 with the dash.
        if (state & 0x08) {
            if (!LookupText(KpxStateFaultText, eLanguage, text))
                return false;
        } else if (state & 0x07) {
            if (!LookupText(KpxStateActiveText, eLanguage, text))
                return false;
        } else {
            text = L"-       ";
        }
        text += L"   ";
        CComBSTR stateText;
        // The lower three bits select one of eight texts with consecutive IDs from
        // KpxStateFirstText on, so these IDs must stay in order. For 0x0A that is
        // KpxStateFirstText + 2, whatever prefix was chosen. A missing text fails the query, and
        // statestring is left alone.
        if (!LookupText(KpxStateFirstText + (state & 0x07), eLanguage, stateText))
            return false;
        text += stateText;
        statestring = text;
        return true;
    } catch (...) {
        return false;
    }
}

// Looks through the release notes for the highest database version and returns it both packed and
// as the text it was read from. The rows need not be sorted by version.
bool CBrenkHWDBTableRelations::getDatabaseReleaseNotesInformation(T_ZV7_DBVERSION* dbversion)
{
    try {
        if (dbversion == nullptr)
            return false;
        ULONG best = 0;
        CComBSTR bestText;
        CDatabaseReleaseNotesRow row;
        // The numbering starts at 1 here, unlike the list positions, which start at 0. The first
        // number without a row ends the search.
        for (LONG number = 1; m_store->GetDatabaseReleaseNotesAt(number, &row); ++number) {
            ULONG packed = 0;
            const CComBSTR text = row.GetDatabaseVersion();
            ParseVersionText(text, &packed);
            // Of equal versions the first wins; a version that packs to 0 never counts.
            if (packed > best) {
                // Comparing packed numbers puts 1.10 (0x010A0000) above 1.9 (0x01090000), which a
                // comparison of the texts would get the wrong way round.
                best = packed;
                bestText = text;
            }
        }
        // No row, or none with a usable version, is a failure, and dbversion stays unchanged.
        if (best == 0)
            return false;
        dbversion->uDBVersion = best;
        dbversion->sDBVersion = bestText;
        return true;
    } catch (...) {
        return false;
    }
}
