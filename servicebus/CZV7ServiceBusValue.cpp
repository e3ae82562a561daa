/*
 * Converts station bytes to a typed VARIANT and back, scales signals to physical units and keeps a
 * value in a stream. Decode gathers the covered bytes into one word, masks and shifts it, swaps it
 * out of station order and stores it by data type; EncodeAt runs those steps backwards and merges
 * the result into the buffer. Both depend on the mask and byte count that the constructor derives
 * from the mapping. For signals, GetRecord derives the physical side from the raw value, while
 * SetRecord derives the raw value from the selected test value. Save and Load must keep the same
 * field order, because the stream carries no field marks.
 */
#include "servicebus/CZV7ServiceBusValue.h"

#include "platform/win/CodePage.h"
#include "servicebus/StreamWords.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using StreamWords::ReadBytes;
using StreamWords::ReadWord;
using StreamWords::WriteBytes;
using StreamWords::WriteWord;

namespace {

// The DTM's texts shown in place of a value beyond its range.
constexpr LONG ValueOverflowText = 302;
constexpr LONG ValueUnderflowText = 303;

// A float truncated toward zero into a word, wrapping as the word does;
// what no integer can hold (infinities, NaN, beyond 64 bits) becomes 0.
long long Truncated(float number)
{
    // Every float is exact as a double, so this step loses only the fraction: -2.7 becomes -2.
    const double whole = std::trunc(static_cast<double>(number));
    // The bound lies just under 2^63 (about 9.22e18), so the cast below stays within its defined
    // range.
    if (!std::isfinite(whole) || std::fabs(whole) >= 9.0e18)
        return 0;
    return static_cast<long long>(whole);
}

// The station sends multi-byte values high byte first.
ULONG ToStationOrder(PQ_IF_ZV7VALUE_DATATYP type, ULONG raw)
{
    // The swap is its own inverse, which lets Decode and EncodeAt share it. Bytes 12 34 of a
    // 16-bit value are gathered as 0x3412 and leave here as 0x1234. One-byte types have no order
    // and pass unchanged.
    switch (type) {
    case PQ_IF_ZV7VALUE_DATATYP_I16:
    case PQ_IF_ZV7VALUE_DATATYP_U16: return (raw & 0xFFFF0000u) | ((raw & 0xFFu) << 8) | ((raw >> 8) & 0xFFu);
    case PQ_IF_ZV7VALUE_DATATYP_I32:
    case PQ_IF_ZV7VALUE_DATATYP_U32:
    case PQ_IF_ZV7VALUE_DATATYP_FLOATIEEE:
        return ((raw & 0xFFu) << 24) | ((raw & 0xFF00u) << 8) | ((raw >> 8) & 0xFF00u) | (raw >> 24);
    default: return raw;
    }
}

// A word of the stream: the VARIANT's raw form, 0 when it has none.
ULONG WordOf(const VARIANT& value)
{
    ULONG raw = 0;
    // A VARIANT holding text, such as a range text, fails here and leaves 0, so its word in the
    // stream is still filled and the fields behind it keep their places.
    CZV7ServiceBusValue::VariantToRaw(value, raw);
    return raw;
}

// The field takes 200 bytes however short the text is; Load relies on that fixed size to find the
// next field.
bool WriteText(IStream* stream, const CComBSTR& text)
{
    // UTF-16 little-endian, at most 99 units and the end mark, zero-padded.
    BYTE field[2 * CZV7ServiceBusValue::StreamTextChars] = {};
    ULONG units = 0;
    const ULONG limit = CZV7ServiceBusValue::StreamTextChars - 1;
    for (unsigned int i = 0; i < text.Length(); ++i) {
        const auto c = static_cast<unsigned long>(text.m_str[i]);
        unsigned int forms[2] = {static_cast<unsigned int>(c), 0};
        ULONG needed = 1;
        // Where wchar_t is wider than 16 bits, a character above 0xFFFF needs a surrogate pair:
        // U+1F600 becomes D83D DE00.
        if (c > 0xFFFF) {
            forms[0] = 0xD800 + ((c - 0x10000) >> 10);
            forms[1] = 0xDC00 + ((c - 0x10000) & 0x3FF);
            needed = 2;
        }
        // A pair is never cut in half: with 98 units used, a pair would need 100 and the text ends
        // there. The last unit stays zero as the end mark.
        if (units + needed > limit)
            break;
        for (ULONG k = 0; k < needed; ++k, ++units) {
            field[2 * units] = static_cast<BYTE>(forms[k]);
            field[2 * units + 1] = static_cast<BYTE>(forms[k] >> 8);
        }
    }
    return WriteBytes(stream, field, sizeof(field));
}

// Consumes one whole field, 100 bytes for ANSI or 200 for UTF-16, and assigns the text only after
// the read succeeded.
bool ReadText(IStream* stream, bool ansi, CComBSTR& text)
{
    const ULONG chars = CZV7ServiceBusValue::StreamTextChars;
    BYTE field[2 * CZV7ServiceBusValue::StreamTextChars];
    if (!ReadBytes(stream, field, ansi ? chars : 2 * chars))
        return false;
    std::wstring result;
    if (ansi) {
        // Without an end mark the search stops at the field's end and all 100 bytes count as text.
        const auto end = static_cast<std::size_t>(std::find(field, field + chars, 0) - field);
        result = zv7::win::AnsiToWide(std::string_view(reinterpret_cast<const char*>(field), end));
    } else {
        for (ULONG i = 0; i < chars; ++i) {
            const unsigned int unit = field[2 * i] | (field[2 * i + 1] << 8);
            if (unit == 0)
                break;
            // Joins a surrogate pair into one character. The index check keeps the look-ahead
            // inside the field, and a half without its partner is kept as a single unit.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < chars) {
                const unsigned int low = field[2 * i + 2] | (field[2 * i + 3] << 8);
                if (low >= 0xDC00 && low < 0xE000) {
                    result += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    ++i;
                    continue;
                }
            }
            result += static_cast<wchar_t>(unit);
        }
    }
    text = result;
    return true;
}

// Reads one word into a VARIANT of the record, by that VARIANT's type.
bool ReadInto(IStream* stream, VARIANT& value)
{
    // The VARIANT must already have a type that SetVariantFromRaw knows; otherwise this fails with
    // the word already consumed from the stream.
    ULONG word = 0;
    return ReadWord(stream, word) && CZV7ServiceBusValue::SetVariantFromRaw(word, value);
}

// The conversion the written value takes on the way to the stored type; a
// failed change leaves the copy as it was.
void CopyKeepingType(const VARIANT& from, VARIANT& to)
{
    CComVariant converted;
    if (::VariantChangeType(&converted, &from, 0, to.vt) == S_OK)
        ::VariantCopy(&to, &converted);
}

// Text or an empty VARIANT counts as 0, since VariantToFloat stores that before it returns false.
float FloatOf(const VARIANT& value)
{
    float number = 0.0f;
    CZV7ServiceBusValue::VariantToFloat(value, number);
    return number;
}

}  // namespace

CZV7ServiceBusValue::CZV7ServiceBusValue() = default;

CZV7ServiceBusValue::CZV7ServiceBusValue(const T_ZV7_VALUE& record, ILanguageResources* language)
    : m_record(record), m_language(language)
{
    // Needs the record in place, as it reads the bit offset and length from the mapping.
    CalculateMask();
}

CZV7ServiceBusValue::CZV7ServiceBusValue(const CZV7ServiceBusValue& other) = default;

CZV7ServiceBusValue& CZV7ServiceBusValue::operator=(const CZV7ServiceBusValue& other)
{
    if (this != &other) {
        // The record first: a copy that throws leaves this value whole.
        m_record = other.m_record;
        // These belong to the record just copied and must go with it, or Decode would cut out the
        // wrong bits.
        m_mask = other.m_mask;
        m_inverseMask = other.m_inverseMask;
        m_byteCount = other.m_byteCount;
        m_language = other.m_language;
    }
    return *this;
}

CZV7ServiceBusValue::~CZV7ServiceBusValue() = default;

void CZV7ServiceBusValue::CalculateMask()
{
    // The bytes a value covers follow from where its last bit lies, so a
    // value pushed across a byte boundary by its bit offset is taken whole.
    const ULONG offset = m_record.mapping.uoffsetBit;
    const ULONG length = m_record.mapping.ubitLen;
    m_mask = 0;
    m_byteCount = 0;
    // A layout that fails this test keeps mask and byte count at 0, which Decode and both encoders
    // take as a refusal. The test also keeps each shift below 32.
    if (length >= 1 && length <= RawBits && offset + length <= RawBits) {
        for (ULONG i = 0; i < length; ++i)
            m_mask |= 1u << (i + offset);
        // Bit offset 6 with length 4 covers bits 6 to 9: the mask is 0x3C0 and the count (6 + 4 -
        // 1) / 8 + 1 = 2, although four bits would fit into one byte.
        m_byteCount = (offset + length - 1) / 8 + 1;
    }
    m_inverseMask = ~m_mask;
}

// These types have no form as a single 32-bit word, so Decode and Encode turn them away.
bool CZV7ServiceBusValue::IsUntyped() const
{
    const auto type = m_record.mapping.eDatatyp;
    return type == PQ_IF_ZV7VALUE_DATATYP_STRING || type == PQ_IF_ZV7VALUE_DATATYP_OCTEDSTRING ||
           type == PQ_IF_ZV7VALUE_DATATYP_BITAREA;
}

bool CZV7ServiceBusValue::Decode(const BYTE* data, int length)
{
    try {
        long long base = 0;
        long long usable = length;
        // Output bytes follow the input bytes in one answer. With 4 input bytes in an answer of 6,
        // an output at offset 1 is read from byte 5 and only 2 bytes count as usable.
        if (m_record.signal.bValid == 1 && m_record.signal.output == 1) {
            base = m_record.signal.inputLen;
            usable -= m_record.signal.inputLen;
        }
        const long long first = m_record.mapping.uoffsetByteSB;
        // Compares the index of the value's last byte, so a value ending exactly at the end of the
        // data is accepted. The stored value is untouched on this refusal.
        if (!data || IsUntyped() || m_byteCount == 0 || first + m_byteCount - 1 >= usable)
            return false;
        ULONG raw = 0;
        // The first byte goes into the lowest bits, because the bit offset counts from the lowest
        // bit of the first byte.
        for (ULONG i = 0; i < m_byteCount; ++i)
            raw |= static_cast<ULONG>(data[base + first + i]) << (8 * i);
        // Unsigned shift: the bits above the value are masked off already,
        // and a value in the word's top bit must not spread into the others.
        raw = (raw & m_mask) >> m_record.mapping.uoffsetBit;
        return SetValueFromRaw(ToStationOrder(m_record.mapping.eDatatyp, raw));
    } catch (...) {
        return false;
    }
}

bool CZV7ServiceBusValue::Encode(BYTE* buffer, int length)
{
    const long long first = m_record.mapping.uoffsetByteSB;
    // The fit is checked here because EncodeAt itself would write the part that fits and still
    // report success.
    if (IsUntyped() || m_byteCount == 0 || first + m_byteCount > length)
        return false;
    return EncodeAt(static_cast<ULONG>(first), buffer, length);
}

bool CZV7ServiceBusValue::EncodeAtStart(BYTE* buffer, int length)
{
    // Only the byte offset is dropped; the bit offset within the first byte still applies.
    if (m_byteCount == 0)
        return false;
    return EncodeAt(0, buffer, length);
}

bool CZV7ServiceBusValue::EncodeAt(ULONG position, BYTE* buffer, int length)
{
    try {
        ULONG raw = 0;
        // Checked before the first write, so a value without a raw form leaves the buffer as it
        // was.
        if (!buffer || !VariantToRaw(m_record.value.vValue, raw))
            return false;
        raw = ToStationOrder(m_record.mapping.eDatatyp, raw);
        // The mask drops bits beyond the value's length, which would otherwise spill into its
        // neighbours. Value 5 in 3 bits at bit offset 2 becomes 0x14 under mask 0x1C.
        raw = (raw << m_record.mapping.uoffsetBit) & m_mask;
        // Encode has already ensured the fit, so the length bound matters for EncodeAtStart, whose
        // buffer may be shorter than the value.
        for (ULONG i = 0; i < m_byteCount && static_cast<long long>(position) + i < length; ++i) {
            BYTE& target = buffer[position + i];
            // Bits outside the mask survive: with 0x14 under mask 0x1C, a byte of 0xFF becomes
            // 0xE3 | 0x14 = 0xF7.
            target = static_cast<BYTE>((target & (m_inverseMask >> (8 * i))) | (raw >> (8 * i)));
        }
        return true;
    } catch (...) {
        return false;
    }
}

void CZV7ServiceBusValue::GetRecord(T_ZV7_VALUE* out)
{
    try {
        // The results go into the stored record, so they are refreshed even when out is null, and
        // Record() shows them afterwards.
        if (m_record.signal.bValid == 1)
            CalculatePhysicalValue();
        if (out)
            *out = m_record;
    } catch (...) {
    }
}

void CZV7ServiceBusValue::SetRecord(const T_ZV7_VALUE& record)
{
    try {
        // The mask is not derived again, so the new record must have the same bit offset and
        // length as the one given to the constructor.
        m_record = record;
        if (m_record.signal.bValid == 1)
            ApplyCheckboxSelection();
    } catch (...) {
    }
}

void CZV7ServiceBusValue::CalculatePhysicalValue()
{
    T_SIGNAL_INFO& s = m_record.signal;
    const float p0 = FloatOf(s.phys0.vValue);
    const float physSpan = FloatOf(s.phys100.vValue) - p0;
    const float raw = FloatOf(m_record.value.vValue);
    const float dmin = FloatOf(s.digiMin.vValue);
    const float dmax = FloatOf(s.digiMax.vValue);
    // Raw values are compared with the digital limits before any scaling; a value equal to a limit
    // is in range.
    bool underflow = dmin > raw;
    bool overflow = !underflow && raw > dmax;

    // Without a valid integer range there is nothing to scale by, and the raw number itself is
    // shown.
    float physical = raw;
    if (s.limitInt.bValid == 1) {
        // The range maps digi0 to phys0: a range whose raw lower end is not
        // 0 (-27648 for -50 °C) is scaled from there, not from raw 0.
        const float d0 = FloatOf(s.digi0.vValue);
        float rawSpan = FloatOf(s.digi100.vValue) - d0;
        // A span smaller than 1 in magnitude is replaced to avoid dividing by zero.
        if (std::trunc(rawSpan) == 0.0f)
            rawSpan = 1.0f;
        // With -27648 to 27648 mapped to -50 to 150, raw 0 gives 27648 / 55296 * 200 - 50 = 50.
        physical = (raw - d0) / rawSpan * physSpan + p0;
        if (s.limitPhys.bValid == 1) {
            // The physical limits follow from the digital ones through the same formula and are
            // cut to whole numbers, so 10.9 is stored as 10.
            s.limitPhys.lower.vValue = CComVariant(static_cast<int>(Truncated((dmin - d0) / rawSpan * physSpan + p0)));
            s.limitPhys.upper.vValue = CComVariant(static_cast<int>(Truncated((dmax - d0) / rawSpan * physSpan + p0)));
        }
    }

    if (m_record.mapping.eDatatyp == PQ_IF_ZV7VALUE_DATATYP_FLOATIEEE) {
        // A float gets no range text: its flags are cleared and the number is shown even outside
        // the limits.
        s.messInt.vValue = CComVariant(0);
        overflow = underflow = false;
    } else {
        s.messInt.vValue = CComVariant(static_cast<int>(Truncated(raw)));
    }

    if (overflow || underflow) {
        // The DTM's own text; none without its language resources.
        CComBSTR text(L"");
        // addressof passes the string object itself, even where its class overloads the address
        // operator.
        if (m_language)
            m_language->LoadText(overflow ? ValueOverflowText : ValueUnderflowText, std::addressof(text));
        // The VARIANT now holds text instead of a number; ApplyCheckboxSelection and Load both
        // have to allow for that type.
        s.messPhys.vValue = CComVariant(text);
    } else {
        s.messPhys.vValue = CComVariant(physical);
    }
}

void CZV7ServiceBusValue::ApplyCheckboxSelection()
{
    T_SIGNAL_INFO& s = m_record.signal;
    VARIANT& value = m_record.value.vValue;
    switch (s.checkboxSelected) {
    case E_IF_ZV7_CHECKBOX_NONE_SELECTED: {
        // A raw number marked valid takes precedence over the physical one and needs no scaling.
        if (s.intValid) {
            CopyKeepingType(s.messInt.vValue, value);
            break;
        }
        const float p0 = FloatOf(s.phys0.vValue);
        const float physSpan = FloatOf(s.phys100.vValue) - p0;
        const bool scaled = s.limitInt.bValid == 1;
        const float d0 = scaled ? FloatOf(s.digi0.vValue) : 0.0f;
        const float rawSpan = scaled ? FloatOf(s.digi100.vValue) - d0 : 0.0f;
        // Inverts the scaling of CalculatePhysicalValue: with 0 to 27648 mapped to 0 to 10, a
        // physical 5 gives raw 13824.
        float physical = 0.0f;
        // A range text in place of the physical value names no number: the
        // value stays rather than becoming the scale's zero.
        if (std::fabs(physSpan) > MinPhysicalSpan && VariantToFloat(s.messPhys.vValue, physical))
            SetVariantFromFloat(((physical - p0) * rawSpan * 1000.0f / physSpan) / 1000.0f + d0, false, false, value);
        break;
    }
    case E_IF_ZV7_CHECKBOX_0_SELECTED: CopyKeepingType(s.digi0.vValue, value); break;
    case E_IF_ZV7_CHECKBOX_50_SELECTED: {
        const float d0 = FloatOf(s.digi0.vValue);
        // The middle is taken from the lower end: 0 to 27648 gives 13824, and -27648 to 27648
        // gives 0.
        SetVariantFromFloat((FloatOf(s.digi100.vValue) - d0) / 2.0f + d0, false, false, value);
        break;
    }
    case E_IF_ZV7_CHECKBOX_100_SELECTED: CopyKeepingType(s.digi100.vValue, value); break;
    // An unknown selection leaves the value as it came in the record.
    default: break;
    }
}

bool CZV7ServiceBusValue::SetValueFromRaw(ULONG raw)
{
    CComVariant& value = m_record.value.vValue;
    // Clearing first means a data type without a case below ends with an empty value as well as
    // false.
    value.Clear();
    switch (m_record.mapping.eDatatyp) {
    case PQ_IF_ZV7VALUE_DATATYP_BOOLEAN: value = CComVariant(raw == 1); return true;
    case PQ_IF_ZV7VALUE_DATATYP_I8:
    case PQ_IF_ZV7VALUE_DATATYP_U8: value = CComVariant(static_cast<BYTE>(raw)); return true;
    case PQ_IF_ZV7VALUE_DATATYP_I16: value = CComVariant(static_cast<SHORT>(raw & 0xFFFFu)); return true;
    // Both 32-bit types share VT_I4. An unsigned value above 0x7FFFFFFF appears negative there,
    // but VariantToRaw returns the same bits.
    case PQ_IF_ZV7VALUE_DATATYP_I32:
    case PQ_IF_ZV7VALUE_DATATYP_U32: value = CComVariant(static_cast<int>(raw)); return true;
    // Widened to VT_I4 because VT_I2 cannot hold the upper half: 40000 stays 40000.
    case PQ_IF_ZV7VALUE_DATATYP_U16: value = CComVariant(static_cast<int>(raw & 0xFFFFu)); return true;
    case PQ_IF_ZV7VALUE_DATATYP_FLOATIEEE: value = CComVariant(std::bit_cast<float>(raw)); return true;
    default: return false;
    }
}

bool CZV7ServiceBusValue::VariantToRaw(const VARIANT& value, ULONG& raw)
{
    raw = 0;
    switch (value.vt) {
    // The unsigned cast stops sign extension: -1 gives 0x0000FFFF, not 0xFFFFFFFF.
    case VT_I2: raw = static_cast<USHORT>(value.iVal); return true;
    case VT_I4: raw = static_cast<ULONG>(value.lVal); return true;
    // The float's bit pattern is kept, not its number: 1.0 becomes 0x3F800000.
    case VT_R4: raw = std::bit_cast<ULONG>(value.fltVal); return true;
    case VT_BOOL: raw = value.boolVal != 0 ? 1 : 0; return true;
    case VT_UI1: raw = value.bVal; return true;
    default: return false;
    }
}

bool CZV7ServiceBusValue::SetVariantFromRaw(ULONG raw, VARIANT& value)
{
    // The word is read according to the type already present, so the caller must have set that
    // type beforehand.
    switch (value.vt) {
    case VT_I2: value.iVal = static_cast<SHORT>(raw & 0xFFFFu); return true;
    case VT_I4: value.lVal = static_cast<LONG>(raw); return true;
    case VT_R4: value.fltVal = std::bit_cast<float>(raw); return true;
    case VT_BOOL: value.boolVal = raw == 1 ? VARIANT_TRUE : VARIANT_FALSE; return true;
    case VT_UI1: value.bVal = static_cast<BYTE>(raw); return true;
    default: return false;
    }
}

bool CZV7ServiceBusValue::VariantToFloat(const VARIANT& value, float& number)
{
    switch (value.vt) {
    case VT_I2: number = value.iVal; return true;
    // A float holds whole numbers exactly only up to 2^24; 16777217 becomes 16777216.
    case VT_I4: number = static_cast<float>(value.lVal); return true;
    case VT_UI1: number = value.bVal; return true;
    case VT_R4: number = value.fltVal; return true;
    case VT_BOOL: number = value.boolVal != 0 ? 1.0f : 0.0f; return true;
    default: number = 0.0f; return false;
    }
}

bool CZV7ServiceBusValue::SetVariantFromFloat(float number, bool asFloat, bool asInteger, VARIANT& value)
{
    VARTYPE type = value.vt;
    if (asFloat)
        type = VT_R4;
    else if (asInteger)
        type = VT_I4;
    // Tested before anything is changed, so a refused VARIANT keeps its content.
    if (type != VT_I2 && type != VT_I4 && type != VT_UI1 && type != VT_R4 && type != VT_BOOL)
        return false;
    // Clearing releases what the old type owned, such as a string, before the new type is set over
    // it.
    if (type != value.vt) {
        ::VariantClear(&value);
        value.vt = type;
    }
    // The integer cases below keep only the low bits: 300 stored in a VT_UI1 becomes 44.
    const long long whole = Truncated(number);
    switch (type) {
    case VT_I2: value.iVal = static_cast<SHORT>(whole); break;
    case VT_I4: value.lVal = static_cast<LONG>(whole); break;
    case VT_UI1: value.bVal = static_cast<BYTE>(whole); break;
    case VT_R4: value.fltVal = number; break;
    // Uses the number itself, not the truncated one, so 0.4 counts as true.
    default: value.boolVal = number != 0.0f ? VARIANT_TRUE : VARIANT_FALSE; break;
    }
    return true;
}

bool CZV7ServiceBusValue::Save(IStream* stream, bool)
{
    try {
        if (!WriteWord(stream, static_cast<ULONG>(StreamVersion)) ||
            !WriteWord(stream, static_cast<ULONG>(m_record.mapping.eDatatyp)))
            return false;
        ULONG raw = 0;
        // An empty or text value stops the save here, with version and type already written to the
        // stream.
        if (!VariantToRaw(m_record.value.vValue, raw) || !WriteWord(stream, raw))
            return false;
        const T_SIGNAL_INFO& s = m_record.signal;
        if (s.bValid != 1)
            return true;
        bool ok = WriteText(stream, s.tag) && WriteText(stream, s.note) && WriteWord(stream, WordOf(s.phys0.vValue)) &&
                  WriteWord(stream, WordOf(s.phys100.vValue)) && WriteText(stream, s.unit) &&
                  WriteWord(stream, WordOf(s.messInt.vValue));
        // The validity flags themselves are not written, so Load finds the right words only if its
        // record has the same flags.
        if (ok && s.limitInt.bValid == 1)
            ok = WriteWord(stream, WordOf(s.limitInt.lower.vValue)) &&
                 WriteWord(stream, WordOf(s.limitInt.upper.vValue));
        ok = ok && WriteWord(stream, WordOf(s.messPhys.vValue));
        if (ok && s.limitPhys.bValid == 1)
            ok = WriteWord(stream, WordOf(s.limitPhys.lower.vValue)) &&
                 WriteWord(stream, WordOf(s.limitPhys.upper.vValue));
        return ok;
    } catch (...) {
        return false;
    }
}

bool CZV7ServiceBusValue::Load(IStream* stream)
{
    try {
        ULONG version = 0;
        ULONG type = 0;
        ULONG raw = 0;
        if (!ReadWord(stream, version) ||
            (version != static_cast<ULONG>(StreamVersion) && version != static_cast<ULONG>(StreamVersionAnsi)))
            return false;
        // The stored type must match the database's type, otherwise the raw word would be
        // interpreted wrongly.
        if (!ReadWord(stream, type) || type != static_cast<ULONG>(m_record.mapping.eDatatyp))
            return false;
        // From here on the record changes field by field; a later failure returns false but keeps
        // what was read so far.
        if (!ReadWord(stream, raw) || !SetValueFromRaw(raw))
            return false;
        T_SIGNAL_INFO& s = m_record.signal;
        if (s.bValid != 1)
            return true;
        // The version decides only the width of the text fields; words and field order are the
        // same in both.
        const bool ansi = version == static_cast<ULONG>(StreamVersionAnsi);
        if (!ReadText(stream, ansi, s.tag) || !ReadText(stream, ansi, s.note) || !ReadInto(stream, s.phys0.vValue) ||
            !ReadInto(stream, s.phys100.vValue) || !ReadText(stream, ansi, s.unit) ||
            !ReadInto(stream, s.messInt.vValue))
            return false;
        if (s.limitInt.bValid == 1 &&
            (!ReadInto(stream, s.limitInt.lower.vValue) || !ReadInto(stream, s.limitInt.upper.vValue)))
            return false;
        // A range text was saved as 0: it comes back as the number it stands for.
        if (s.messPhys.vValue.vt == VT_BSTR)
            s.messPhys.vValue = CComVariant(0.0f);
        // messPhys must hold a numeric type by now, because ReadInto cannot fill a text VARIANT.
        if (!ReadInto(stream, s.messPhys.vValue))
            return false;
        if (s.limitPhys.bValid == 1 &&
            (!ReadInto(stream, s.limitPhys.lower.vValue) || !ReadInto(stream, s.limitPhys.upper.vValue)))
            return false;
        return true;
    } catch (...) {
        return false;
    }
}
