/*
 * Renders device data as text and appends it, one labelled entry at a time, to lists the caller
 * passes in, so the order of the appends is the order of the documentation. A conversion looks up
 * its label by database text id, turns the value into a wide string and passes both to one shared
 * append step. Values that are fixed words come from the database or from the DTM's own string
 * table. Each conversion body runs inside a catch-all: a failure ends that section early, entries
 * already appended stay, and later sections can still be converted.
 */
#include "dtmcore/CDocumentationConverter.h"

#include "common/xmlhelperclass/VariantToFloat.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/IZV7ValueList.h"
#include "platform/com/CComVariant.h"

#include <charconv>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// Database texts: labels of the sections' variables.
constexpr LONG kCentralModuleEntry = 22096;
constexpr LONG kReservedEntry = 22095;
// In the order of the flags array in ConvertDiagnosisOverview, which pairs label and flag by
// index.
constexpr LONG kFlagLabels[] = {22113, 22114, 22115};
constexpr LONG kStateTextLabel = 22116;
constexpr LONG kStateLabel = 22117;
// Indexed by the state value itself: state 0 gives 22118, state 2 gives 22120, and 3 is already
// unknown to StateText. The order is therefore part of the meaning.
constexpr LONG kStateTexts[] = {22118, 22119, 22120};
// Must keep the order of the values array in ConvertModuleNumbers and hold at least as many ids,
// because the loop there runs over the values and not over the labels.
constexpr LONG kModuleNumberLabels[] = {22121, 22122, 22123, 22124, 22125, 22126, 22127};
constexpr LONG kHartChannelLabel = 22128;
constexpr LONG kSlotEntryLabel = 22129;
constexpr LONG kOrderNumberLabel = 22130;
constexpr LONG kSerialNumberLabel = 22125;
constexpr LONG kHardwareRevisionLabel = 22132;
constexpr LONG kSoftwareRevisionLabel = 22133;
constexpr LONG kCommentLabels[] = {22134, 22135, 22136};
constexpr LONG kTerminalsTitle = 22137;
constexpr LONG kLabelPrintLabels[] = {22138, 22139, 22140, 22141, 22142};
// This array sets the number of identity entries. Position 2 takes the database version, the seven
// other positions take own texts.
constexpr LONG kIdentityLabels[] = {22143, 22144, 22145, 22146, 22147, 22148, 22149, 22149};
constexpr LONG kFlagSet = 22152;
constexpr LONG kFlagClear = 22153;

// The DTM's own texts of the HART live list's channel states.
constexpr LONG kHartOk = 148;
constexpr LONG kHartNoAnswer = 149;
constexpr LONG kHartScanOff = 150;
constexpr LONG kHartNoModule = 151;
constexpr LONG kHartReset = 152;

// The own text of a channel's state and presence; 0 for an unknown state.
LONG HartStateText(LONG state, BYTE present)
{
    // Only exactly 1 counts as present; another non-zero value is treated like 0.
    const bool answers = present == 1;
    switch (state) {
    // A missing module, a reset in progress and an invalid channel number decide the text alone.
    // Deactivated scanning and the OK state also need an answering channel, else both read as no
    // answer: E_ZV7_HLL_OK with present 0 gives 149, with present 1 it gives 148.
    case E_ZV7_HLL_NO_HART_SUPPORT: return kHartNoModule;
    case E_ZV7_HLL_SCAN_DEACTIVATED: return answers ? kHartScanOff : kHartNoAnswer;
    case E_ZV7_HLL_RESET_IN_PROGRESS: return kHartReset;
    case E_ZV7_HLL_INVALID_CHANNELNUMBER: return kHartNoAnswer;
    case E_ZV7_HLL_OK: return answers ? kHartOk : kHartNoAnswer;
    default: return 0;
    }
}

// The LONG parameter widens narrower integers first, so a byte-sized field prints as a number and
// not as a character.
std::wstring NumberText(LONG number)
{
    return std::to_wstring(number);
}

// Six decimals, whatever the process's locale.
std::wstring FloatText(float value)
{
    // Large enough for any finite float: the greatest, about 3.4e38, has 39 digits before the
    // point, and a sign, the point and six decimals make 47 characters. 1.5 becomes 1.500000.
    char buffer[64];
    const auto converted = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (converted.ec != std::errc())
        return {};
    // std::to_chars writes no terminator, so the end pointer is what limits the text.
    return std::wstring(buffer, converted.ptr);
}

// The text conversion of any value; "" when it has none.
std::wstring TextOf(const VARIANT& value)
{
    // A string is taken with its stored length, which keeps embedded null characters. A null BSTR
    // is a valid empty string and must not be dereferenced.
    if (value.vt == VT_BSTR)
        return value.bstrVal ? std::wstring(value.bstrVal, ::SysStringLen(value.bstrVal)) : std::wstring();
    CComVariant text;
    // The invariant locale keeps decimal signs and dates the same on every machine, so documents
    // can be compared.
    if (SUCCEEDED(::VariantChangeTypeEx(&text, &value, LOCALE_INVARIANT, 0, VT_BSTR)) && text.vt == VT_BSTR &&
        text.bstrVal)
        return std::wstring(text.bstrVal, ::SysStringLen(text.bstrVal));
    return {};
}

// What a value shows: its choice text, its version, its number with six decimals, or else its text.
std::wstring ShownValue(const T_ZV7_VALUE& value)
{
    // The order of the tests matters. A choice or a version may also be readable as a number, so
    // both are tried first; the number test would otherwise show the raw code with six decimals.
    if (value.choice.bValid == 1)
        return value.choice.currentChoiceString.ToWString();
    std::wstring version;
    if (VersionTextOf(value, &version))
        return version;
    float number = 0.0F;
    if (VariantToFloat(value.value.vValue, &number))
        return FloatText(number);
    return TextOf(value.value.vValue);
}

}  // namespace

CDocumentationConverter::CDocumentationConverter(CBrenkHWDBProxy* proxy, CLanguageResources* language)
    : m_language(language)
{
    // Without a proxy m_proxy stays as default-constructed. The language pointer may be null too,
    // so the text functions test it before use.
    if (proxy)
        m_proxy = *proxy;
}

CDocumentationConverter::~CDocumentationConverter() = default;

bool CDocumentationConverter::GetText(LONG textId, CComBSTR* text)
{
    if (!text)
        return true;
    try {
        const BYTE language = m_language ? m_language->GetLanguage() : CLanguageResources::English;
        // The lookup writes to a local, so the caller's text changes only once the outcome is
        // known.
        CComBSTR found;
        if (m_proxy.getText(textId, static_cast<E_IF_BRENK_LANGUAGE_INDEX>(language), found) && found)
            *text = found;
        else
            *text = L"";
    } catch (...) {
        // Assigning the empty text can itself fail for lack of memory. The inner catch keeps that
        // inside, and the caller's text then stays as it was.
        try {
            *text = L"";
        } catch (...) {
        }
    }
    return true;
}

std::wstring CDocumentationConverter::Text(LONG textId)
{
    CComBSTR text;
    // std::addressof passes the CComBSTR object itself, as its own & operator yields the address
    // of the string inside.
    GetText(textId, std::addressof(text));
    return text.ToWString();
}

std::wstring CDocumentationConverter::OwnText(LONG textId)
{
    CComBSTR text;
    // Missing language resources and a text that does not load both give an empty value, so the
    // entry is still written, only without content.
    if (!m_language || !m_language->LoadText(textId, std::addressof(text)))
        return {};
    return text.ToWString();
}

bool CDocumentationConverter::StateText(LONG state, std::wstring* text)
{
    // The bounds test comes before the array access, since states come from device data. On false
    // the output is untouched and callers append nothing.
    if (state < 0 || state >= static_cast<LONG>(std::size(kStateTexts)))
        return false;
    *text = Text(kStateTexts[state]);
    return true;
}

void CDocumentationConverter::Add(XmlDocumentVariableList& variables, const std::wstring& label,
                                  std::wstring_view value)
{
    // A view need not end in a null character, but the element is built from a plain pointer; the
    // copy supplies the terminator.
    const std::wstring shown(value);
    variables.Append(DocumentVariableElement(label.c_str(), shown.c_str()));
}

void CDocumentationConverter::ConvertDiagnosisOverview(T_KPX_DIAGNOSIS diagnosis, XmlDocumentVariableList& variables)
{
    try {
        const BYTE flags[] = {diagnosis.valid, diagnosis.cyclic, diagnosis.attention};
        for (std::size_t i = 0; i < std::size(flags); ++i)
            Add(variables, Text(kFlagLabels[i]), Text(flags[i] == 1 ? kFlagSet : kFlagClear));
        Add(variables, Text(kStateTextLabel), diagnosis.primaryStateText.View());
        std::wstring state;
        if (StateText(diagnosis.primaryClass, &state))
            Add(variables, Text(kStateLabel), state);
        // Slots count from 1 and the array from 0. A slot in an unknown state is left out without
        // renumbering: if slot 2 is skipped, GRT 1 is followed by GRT 3.
        for (int slot = 1; slot <= ZV7_KPX_SLOT_COUNT; ++slot)
            if (StateText(diagnosis.slotStates[slot - 1], &state))
                Add(variables, FormatNumbers(L"GRT %i", {slot}), state);
    } catch (...) {
    }
}

void CDocumentationConverter::ConvertValueCollection(IZV7ValueList* values, XmlDocumentVariableList& variables)
{
    try {
        if (!values)
            return;
        const int count = values->GetValueCount();
        for (int i = 0; i < count; ++i) {
            // Declared inside the loop so that each read starts from a fresh record and nothing of
            // the previous value can show through.
            T_ZV7_VALUE value;
            if (!values->GetValueAt(static_cast<ULONG>(i), value) || value.visible == 0)
                continue;
            Add(variables, TextOf(value.name.vValue), ShownValue(value));
        }
    } catch (...) {
    }
}

void CDocumentationConverter::ConvertHartLiveList(const T_IF_HLL_DATA* slots, XmlDocumentVariableList& variables)
{
    try {
        if (!slots)
            return;
        // Fetched once ahead of the loops, which saves a database call for each channel.
        const std::wstring label = Text(kHartChannelLabel);
        for (int slot = 1; slot <= ZV7_KPX_SLOT_COUNT; ++slot)
            for (int channel = 0; channel < ZV7_IF_HART_CHANNELS; ++channel) {
                // Slots count from 1 but channels from 0, in the array as in the label: slot 3,
                // channel 0 reads slots[2].channel[0]. The length cannot be checked here, so the
                // caller must pass ZV7_KPX_SLOT_COUNT records.
                const T_IF_CHANNEL_DATA& data = slots[slot - 1].channel[channel];
                const LONG text = HartStateText(data.state, data.present);
                Add(variables, FormatNumbers(label, {slot, channel}), text != 0 ? OwnText(text) : std::wstring());
            }
    } catch (...) {
    }
}

void CDocumentationConverter::ConvertIMTable(const T_IM_LIST_ENTRY* entries, XmlDocumentVariableList& variables)
{
    try {
        if (!entries)
            return;
        for (int i = 0; i < ZV7_IM_ENTRY_COUNT; ++i) {
            const T_IM_LIST_ENTRY& entry = entries[i];
            if (entry.valid != 1)
                continue;
            // The position of an entry decides its label: 0 is the central module, 1 the reserved
            // entry, and from 2 on the slot is i - 1, so entry 5 is slot 4. Skipped entries do not
            // shift this.
            std::wstring label;
            if (i == 0)
                label = Text(kCentralModuleEntry);
            else if (i == 1)
                label = Text(kReservedEntry);
            else
                label = FormatNumbers(Text(kSlotEntryLabel), {i - 1});
            const std::pair<LONG, std::wstring_view> parts[] = {
                {kOrderNumberLabel, entry.orderNumber.View()},
                {kSerialNumberLabel, entry.serialNumber.View()},
                {kHardwareRevisionLabel, entry.hardwareRevision.View()},
                {kSoftwareRevisionLabel, entry.softwareRevision.View()}};
            // Each part is followed by the separator, the last one included, and an empty part
            // keeps its label, so a row has four segments whatever the entry holds.
            std::wstring row;
            for (const auto& [textId, part] : parts) {
                row += Text(textId);
                row += L' ';
                row += part;
                row += L" | ";
            }
            Add(variables, label, row);
        }
    } catch (...) {
    }
}

void CDocumentationConverter::ConvertModuleNumbers(T_IM_LIST_ENTRY entry, XmlDocumentVariableList& variables)
{
    try {
        // The software revision stands before the hardware revision here, the reverse of the rows
        // of ConvertIMTable. Change this order only together with kModuleNumberLabels.
        const std::wstring values[] = {NumberText(entry.index),           NumberText(entry.classByte),
                                       NumberText(entry.hardwareId),      entry.orderNumber.ToWString(),
                                       entry.serialNumber.ToWString(),    entry.softwareRevision.ToWString(),
                                       entry.hardwareRevision.ToWString()};
        for (std::size_t i = 0; i < std::size(values); ++i)
            Add(variables, Text(kModuleNumberLabels[i]), values[i]);
    } catch (...) {
    }
}

void CDocumentationConverter::ConvertComment(CComBSTR first, CComBSTR second, CComBSTR third,
                                             XmlDocumentVariableList& variables)
{
    try {
        // The views point into the by-value parameters, which live until the function returns. An
        // empty comment still gets its entry.
        const std::wstring_view comments[] = {first.View(), second.View(), third.View()};
        for (std::size_t i = 0; i < std::size(comments); ++i)
            Add(variables, Text(kCommentLabels[i]), comments[i]);
    } catch (...) {
    }
}

void CDocumentationConverter::ConvertSingleComment(CComBSTR comment, XmlDocumentVariableList& variables)
{
    try {
        Add(variables, Text(kCommentLabels[0]), comment.View());
    } catch (...) {
    }
}

void CDocumentationConverter::ConvertTerminals(CComBSTR picturePath, XmlGraphicReferenceList& pictures)
{
    try {
        const std::wstring title = Text(kTerminalsTitle);
        const std::wstring path = picturePath.ToWString();
        pictures.Append(GraphicReference(title.c_str(), path.c_str()));
    } catch (...) {
    }
}

void CDocumentationConverter::ConvertLabelPrintSettings(CComBSTR first, CComBSTR second, CComBSTR third,
                                                        CComBSTR fourth, CComBSTR fifth,
                                                        XmlDocumentVariableList& variables)
{
    try {
        const std::wstring_view settings[] = {first.View(), second.View(), third.View(), fourth.View(), fifth.View()};
        for (std::size_t i = 0; i < std::size(settings); ++i)
            Add(variables, Text(kLabelPrintLabels[i]), settings[i]);
    } catch (...) {
    }
}

void CDocumentationConverter::ConvertDtmIdentity(T_ID_TEXT databaseVersion, LONG firstOwnTextId,
                                                 XmlDocumentVariableList& variables)
{
    try {
        // Own texts 0 and 1, the database's version, then own texts 2 to 6.
        for (std::size_t i = 0; i < std::size(kIdentityLabels); ++i) {
            // Skips the database's place in the count: i = 0 and 1 give own texts 0 and 1, i = 3
            // gives 2 and i = 7 gives 6. The result for i = 2 is not used.
            const LONG own = static_cast<LONG>(i < 2 ? i : i - 1);
            Add(variables, Text(kIdentityLabels[i]),
                i == 2 ? databaseVersion.text.ToWString() : OwnText(firstOwnTextId + own));
        }
    } catch (...) {
    }
}

std::wstring CDocumentationConverter::FormatNumbers(std::wstring_view format, std::initializer_list<LONG> numbers)
{
    std::wstring text;
    auto next = numbers.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // The length test keeps a trailing percent sign from reading past the end. Once the
        // numbers are used up, further placeholders stay as text: "%i/%i" with 3 and 0 gives
        // "3/0", but with only 3 it gives "3/%i".
        if (format[i] == L'%' && i + 1 < format.size() && (format[i + 1] == L'i' || format[i + 1] == L'd') &&
            next != numbers.end()) {
            text += NumberText(*next++);
            // Steps over the placeholder's letter; the loop itself steps over the percent sign.
            ++i;
            continue;
        }
        text.push_back(format[i]);
    }
    return text;
}
