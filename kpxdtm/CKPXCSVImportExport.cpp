/*
 * Converts between signal entries held in one list per slot and delimited text rows. An import
 * decodes the bytes to wide text, splits it into lines, lets header lines switch the row format,
 * and sends every other line through ReadLine, Refusal and AddEntry; a line that fails one of them
 * goes to the report with its reason. An export walks the lists in slot order and writes
 * tab-separated UTF-16 rows that the import can parse. The row format, the encoding flag and the
 * address mode are members set along the way, so ReadLine depends on the header lines before it,
 * and AppendRejectedEntry on the last import or export.
 */
#include "kpxdtm/CKPXCSVImportExport.h"

#include "kpxdtm/KPXFileDialog.h"
#include "kpxdtm/KPXFiles.h"
#include "platform/win/CodePage.h"
#include "platform/win/Files.h"
#include "platform/win/Locale.h"
#include "platform/win/Path.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>

namespace {

constexpr const wchar_t* CsvFilter = L"csv Files (*.csv)|*.csv|";
constexpr const wchar_t* CsvExtension = L"csv";
constexpr const wchar_t* ExportTitle = L"Export CSV";
constexpr const wchar_t* ImportTitle = L"Import CSV";
constexpr std::size_t IntegerFields = 6;
// The characters of a number text before it is cut.
constexpr std::size_t NumberTextLength = 6;

// Low byte first. A surrogate pair becomes one element: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
// 0x1F600, which needs a wchar_t wider than 16 bits. An unpaired surrogate is kept as it is, and
// an odd last byte is dropped.
std::wstring DecodeUtf16(std::string_view bytes)
{
    std::wstring text;
    text.reserve(bytes.size() / 2);
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        std::uint32_t unit = static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
        if (unit >= 0xD800 && unit < 0xDC00 && at + 3 < bytes.size()) {
            const std::uint32_t low =
                static_cast<unsigned char>(bytes[at + 2]) | (static_cast<unsigned char>(bytes[at + 3]) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f';
}

// One "%i" of the row format, read as a decimal number: leading blanks,
// an optional sign, digits; a value outside 32 bits does not read.
bool ReadInteger(const std::wstring& line, std::size_t* at, LONG* value)
{
    std::size_t p = *at;
    while (p < line.size() && IsBlank(line[p]))
        ++p;
    bool negative = false;
    if (p < line.size() && (line[p] == L'+' || line[p] == L'-')) {
        negative = line[p] == L'-';
        ++p;
    }
    const std::size_t digits = p;
    long long number = 0;
    while (p < line.size() && line[p] >= L'0' && line[p] <= L'9') {
        number = number * 10 + (line[p] - L'0');
        // Allows one more than the largest LONG, so that -2147483648 can still be read; the check
        // after the sign is applied then refuses +2147483648. Testing at each digit also keeps
        // number from overflowing on a long run of digits.
        if (number > static_cast<long long>(std::numeric_limits<LONG>::max()) + 1)
            return false;
        ++p;
    }
    // A sign or blanks without a digit are no number. On every failure value and at keep what they
    // had.
    if (p == digits)
        return false;
    number = negative ? -number : number;
    if (number > std::numeric_limits<LONG>::max())
        return false;
    *value = static_cast<LONG>(number);
    *at = p;
    return true;
}

// A text field from at: quoted (doubled quotes made single, the character
// after the closing quote taken as the separator) or up to the next
// separator, which must exist. at moves past the separator.
bool ReadTextField(const std::wstring& line, wchar_t separator, std::size_t* at, std::wstring* text)
{
    std::size_t p = *at;
    text->clear();
    if (p < line.size() && line[p] == L'"') {
        for (++p; p < line.size(); ++p) {
            if (line[p] != L'"') {
                text->push_back(line[p]);
            } else if (p + 1 < line.size() && line[p + 1] == L'"') {
                text->push_back(L'"');
                ++p;
            } else {
                *at = p + 2;
                return true;
            }
        }
        return false;
    }
    const std::size_t end = line.find(separator, p);
    if (end == std::wstring::npos)
        return false;
    text->assign(line, p, end - p);
    *at = end + 1;
    return true;
}

// How a number field read.
enum class E_NUMBER {
    Read,
    NoNumber,
    OutOfRange
};

// A number field in the C locale, consumed to its end; empty gives 0. NaN
// and infinities read (the import refuses them as no finite number); a
// finite value beyond a float's range does not.
E_NUMBER ReadNumber(std::wstring field, bool commaToPoint, float* value)
{
    if (commaToPoint) {
        for (wchar_t& c : field) {
            if (c == L',')
                c = L'.';
        }
    }
    std::size_t p = 0;
    while (p < field.size() && IsBlank(field[p]))
        ++p;
    if (p == field.size()) {
        *value = 0;
        return E_NUMBER::Read;
    }
    std::string narrow;
    for (; p < field.size(); ++p) {
        // Only ASCII may pass, because the cast to char below would otherwise cut a wide character
        // down to some other one.
        if (field[p] > 0x7F)
            return E_NUMBER::NoNumber;
        narrow.push_back(static_cast<char>(field[p]));
    }
    const char* first = narrow.data();
    const char* last = narrow.data() + narrow.size();
    // from_chars takes no leading plus, so one is skipped here. With "+-1" the plus stays in place
    // and makes the parse fail, where skipping it would have read -1.
    if (*first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    double number = 0;
    const auto [end, error] = std::from_chars(first, last, number, std::chars_format::general);
    if (end != last || (error != std::errc() && error != std::errc::result_out_of_range))
        return E_NUMBER::NoNumber;
    // Two ways to be out of range: 1e400 already fails as a double, while 1e39 reads as a double
    // but exceeds the largest float, about 3.4e38. The test comes before the cast because
    // converting such a double to float is undefined.
    if (error == std::errc::result_out_of_range ||
        (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max()))
        return E_NUMBER::OutOfRange;
    *value = static_cast<float>(number);
    return E_NUMBER::Read;
}

// The two modes use opposite byte orders. 0x01020304 gives 1, 2, 3, 4 in Ethernet mode and 4, 3,
// 2, 1 in PROFIBUS mode, so a bus address of 5 becomes 5, 0, 0, 0.
void AddressBytes(ULONG address, LONG addressMode, LONG bytes[4])
{
    for (int i = 0; i < 4; ++i) {
        const int shift = addressMode == CKPXCSVImportExport::AddressProfibus ? 8 * i : 8 * (3 - i);
        bytes[i] = static_cast<LONG>((address >> shift) & 0xFF);
    }
}

// Text after the header is accepted, so extra columns do not stop a header line from being
// recognised. A line shorter than the header compares unequal.
bool StartsWith(const std::wstring& line, const wchar_t* header)
{
    return line.compare(0, std::wstring_view(header).size(), header) == 0;
}

}  // namespace

CKPXCSVImportExport::CKPXCSVImportExport(std::wstring initialFolder)
    : CKPXCSVImportExport(std::move(initialFolder), zv7::win::UserDecimalSign())
{
}

// Any sign other than a comma counts as a point. The choice affects the written numbers only; the
// reading side goes by the file's encoding and header.
CKPXCSVImportExport::CKPXCSVImportExport(std::wstring initialFolder, wchar_t decimalSign)
    : m_initialFolder(std::move(initialFolder)), m_decimalPoint(decimalSign != L',')
{
}

CKPXCSVImportExport::~CKPXCSVImportExport() = default;

bool CKPXCSVImportExport::Export(LONG addressMode)
{
    try {
        std::wstring path;
        kpx::T_FILE_DIALOG dialog{true, ExportTitle, CsvFilter, CsvExtension, {}};
        if (!kpx::AskFileName(dialog, &path))
            return true;
        return ExportTo(path, addressMode);
    } catch (...) {
        return false;
    }
}

// A cancelled dialog returns before anything is touched: the lists, the outcome and reportName
// stay as they were. After a failed read the report's name is still handed out.
bool CKPXCSVImportExport::Import(CComBSTR* reportName, LONG addressMode)
{
    try {
        std::wstring path;
        kpx::T_FILE_DIALOG dialog{false, ImportTitle, CsvFilter, CsvExtension, {}};
        if (!kpx::AskFileName(dialog, &path))
            return true;
        std::wstring report;
        const bool read = ImportFrom(path, addressMode, &report);
        if (reportName)
            *reportName = report.c_str();
        return read;
    } catch (...) {
        return false;
    }
}

std::string CKPXCSVImportExport::ExportText(LONG addressMode)
{
    // Kept for AppendRejectedEntry, which gets no mode of its own.
    m_addressMode = addressMode;
    std::string bytes("\xFF\xFE", 2);
    kpx::AppendUtf16(&bytes, Header);
    kpx::AppendUtf16(&bytes, L"\r\n");
    // Rows come out grouped by slot, and within a slot in the order they were added, which need
    // not be the order of an imported file.
    for (const auto& slot : m_entries) {
        for (const T_SIGNAL_LIST_ENTRY& entry : slot) {
            kpx::AppendUtf16(&bytes, ExportLine(entry, addressMode));
            kpx::AppendUtf16(&bytes, L"\r\n");
        }
    }
    return bytes;
}

bool CKPXCSVImportExport::ExportTo(const std::wstring& path, LONG addressMode)
{
    try {
        return kpx::WriteFileBytes(path, ExportText(addressMode));
    } catch (...) {
        return false;
    }
}

// The order of steps decides what survives a failure. The input is read first, so an unreadable
// file leaves an existing report alone; the report is created next, so a failure there leaves the
// held entries alone. If only the later append fails, the lists have already been replaced.
bool CKPXCSVImportExport::ImportFrom(const std::wstring& path, LONG addressMode, std::wstring* reportPath)
{
    try {
        m_outcome = T_IMPORT_OUTCOME();
        const std::wstring report = path + ReportExtension;
        m_outcome.report = report;
        if (reportPath)
            *reportPath = report;
        std::string bytes;
        m_outcome.file = path;
        if (!kpx::ReadFileBytes(path, &bytes)) {
            m_outcome.failure = T_IMPORT_OUTCOME::Unreadable;
            return false;
        }
        std::string error;
        if (!zv7::win::WriteOutputFile(zv7::win::ToNativePath(report), {}, false, &error))
            return ReportUnwritable(error);
        std::vector<std::wstring> rejected;
        ReadSignalList(bytes, addressMode, &rejected);
        // With nothing rejected this writes nothing, and the report stays as created above.
        if (!AppendReportLines(report, rejected, &error))
            return ReportUnwritable(error);
        m_outcome.refused = static_cast<ULONG>(rejected.size());
        // Counted from the lists, which ReadSignalList emptied first, so the sum covers this file
        // alone.
        for (const auto& slot : m_entries)
            m_outcome.taken += static_cast<ULONG>(slot.size());
        return true;
    } catch (...) {
        return false;
    }
}

void CKPXCSVImportExport::ReadSignalList(std::string_view bytes, LONG addressMode, std::vector<std::wstring>* rejected)
{
    for (auto& slot : m_entries)
        slot.clear();
    m_addressMode = addressMode;
    // Back to the comma format, so rows ahead of the first header line are read as
    // comma-separated, whatever an earlier import used.
    m_format = T_ROW_FORMAT();
    m_unicodeInput = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    // UTF-8 says so by its byte-order mark, or by being well-formed UTF-8
    // throughout; anything else reads as Windows-1252 (a spreadsheet's
    // ANSI file, decimal commas and all).
    const bool mark = !m_unicodeInput && bytes.substr(0, 3) == "\xEF\xBB\xBF";
    // Plain ASCII text is well-formed UTF-8 too and takes this branch.
    const bool utf8 = !m_unicodeInput && (mark || zv7::win::IsValidUtf8(bytes));
    const std::wstring text = m_unicodeInput ? DecodeUtf16(bytes.substr(2))
                              : utf8         ? zv7::win::Utf8ToWide(bytes.substr(mark ? 3 : 0))
                                             : zv7::win::AnsiToWide(bytes);
    std::size_t start = 0;
    // A line feed at the very end of the text starts no further line, but an empty line in between
    // goes to ReadLine and is refused. A last line without a line feed is still read.
    while (start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        // CR LF counts as a line end in both encodings; a lone CR is text.
        if (!line.empty() && line.back() == L'\r' && end < text.size())
            line.pop_back();
        // Tested on every line, so a header in the middle of the text changes the format for the
        // rows after it. Header lines count neither as taken nor as refused.
        if (IsHeader(line))
            continue;
        // A fresh entry for each line, because ReadLine may fill in some fields before it refuses.
        T_SIGNAL_LIST_ENTRY entry;
        std::wstring refusal;
        if (ReadLine(line, addressMode, &entry, &refusal)) {
            refusal = Refusal(entry);
            if (refusal.empty() && AddEntry(entry))
                continue;
            // An empty refusal at this point means that AddEntry failed, and its one cause is the
            // slot number.
            if (refusal.empty())
                refusal = L"Modul " + std::to_wstring(entry.module) + L" is no slot (1 to 16)";
        }
        // The reason goes after the last field, where a new import of the
        // report reads past it.
        if (rejected)
            rejected->push_back(line + m_format.separator + refusal);
    }
}

// The tab header changes the separator alone; commaToPoint keeps its earlier value.
bool CKPXCSVImportExport::IsHeader(const std::wstring& line)
{
    if (StartsWith(line, Header)) {
        m_format.separator = L'\t';
    } else if (StartsWith(line, CommaHeader)) {
        m_format.separator = L',';
        m_format.commaToPoint = true;
    } else if (StartsWith(line, SemicolonHeader)) {
        m_format.separator = L';';
        m_format.commaToPoint = false;
    } else {
        return false;
    }
    return true;
}

// Works in two passes: six whole numbers first, then the text and number fields found by their
// separators. The first field that fails ends the line with its reason in why, and entry may then
// be partly filled.
bool CKPXCSVImportExport::ReadLine(const std::wstring& line, LONG addressMode, T_SIGNAL_LIST_ENTRY* entry,
                                   std::wstring* why) const
{
    static constexpr const wchar_t* IntegerNames[IntegerFields] = {L"Addr0", L"Addr1", L"Addr2",
                                                                   L"Addr3", L"Modul", L"Signal"};
    const auto refuse = [why](std::wstring reason) {
        *why = std::move(reason);
        return false;
    };
    if (line.empty())
        return refuse(L"the line is empty");
    const wchar_t separator = m_format.separator;
    LONG numbers[IntegerFields] = {};
    std::size_t at = 0;
    for (std::size_t i = 0; i < IntegerFields; ++i) {
        if (i > 0) {
            // A blank in the tab format matches any run of white space.
            if (separator == L'\t') {
                // This loop may also match nothing; ReadInteger then decides whether a number
                // follows.
                while (at < line.size() && IsBlank(line[at]))
                    ++at;
            } else if (at < line.size() && line[at] == separator) {
                ++at;
            } else {
                return refuse(std::wstring(IntegerNames[i]) + L" is missing");
            }
        }
        if (!ReadInteger(line, &at, &numbers[i]))
            return refuse(std::wstring(IntegerNames[i]) + L" is no whole number of 32 bits");
    }
    // The text fields follow the sixth separator of the line.
    std::size_t text = 0;
    // Starts again at the front of the line rather than at the position after the numbers, so a
    // tab row needs six real tabs here even though any white space was accepted between the
    // numbers.
    for (std::size_t found = 0; found < IntegerFields; ++found) {
        text = line.find(separator, text);
        if (text == std::wstring::npos)
            return refuse(L"SignalTag is missing");
        ++text;
    }
    if (addressMode == AddressProfibus) {
        if (numbers[1] != 0 || numbers[2] != 0 || numbers[3] != 0)
            return refuse(L"Addr1, Addr2 and Addr3 must be 0 for a PROFIBUS station");
        entry->stationAddress = static_cast<ULONG>(numbers[0]);
    } else {
        // Each part keeps only its low 8 bits: 1, 2, 3, 4 give 0x01020304, and a part of 300
        // becomes 44 without a refusal.
        entry->stationAddress =
            ((static_cast<ULONG>(numbers[0]) & 0xFF) << 24) | ((static_cast<ULONG>(numbers[1]) & 0xFF) << 16) |
            ((static_cast<ULONG>(numbers[2]) & 0xFF) << 8) | (static_cast<ULONG>(numbers[3]) & 0xFF);
    }
    entry->module = numbers[4];
    entry->signal = numbers[5];
    // A text field that does not read: its quote is open, or the line ends in it.
    const auto textRefused = [&](const wchar_t* name, const wchar_t* next) {
        return refuse(text < line.size() && line[text] == L'"' ? std::wstring(name) + L" has no closing quote"
                                                               : std::wstring(next) + L" is missing");
    };
    std::wstring field;
    if (!ReadTextField(line, separator, &text, &field))
        return textRefused(L"SignalTag", L"SignalNote");
    entry->tag = field.c_str();
    if (!ReadTextField(line, separator, &text, &field))
        return textRefused(L"SignalNote", L"Phys0");
    entry->note = field.c_str();
    // Commas become points in UTF-16 input, and in other input while m_format.commaToPoint is
    // false, as after the semicolon header. After the comma header of an 8-bit file they are left
    // alone, since there a comma ends the field.
    const bool commaToPoint = m_unicodeInput || !m_format.commaToPoint;
    const wchar_t* numberNames[] = {L"Phys0", L"Phys100"};
    float* values[] = {&entry->phys0, &entry->phys100};
    for (std::size_t i = 0; i < 2; ++i) {
        // The field must be closed by a separator, so a missing one is reported under the name of
        // the column that should follow. Quotes are not removed here, which makes a quoted number
        // no number.
        const std::size_t end = text > line.size() ? std::wstring::npos : line.find(separator, text);
        if (end == std::wstring::npos)
            return refuse(std::wstring(i == 0 ? L"Phys100" : L"EUUnit") + L" is missing");
        switch (ReadNumber(line.substr(text, end - text), commaToPoint, values[i])) {
        case E_NUMBER::Read: break;
        case E_NUMBER::OutOfRange: return refuse(std::wstring(numberNames[i]) + L" is out of range");
        case E_NUMBER::NoNumber: return refuse(std::wstring(numberNames[i]) + L" is no number");
        }
        text = end + 1;
    }
    if (text > line.size())
        return refuse(L"EUUnit is missing");
    // The unit is the last column and needs no separator after it. Either branch ignores what
    // follows the unit, which is how the reason appended to a report line is passed over; an empty
    // unit is accepted.
    if (text < line.size() && line[text] == L'"') {
        if (!ReadTextField(line, separator, &text, &field))
            return refuse(L"EUUnit has no closing quote");
    } else {
        field = line.substr(text);
        field = field.substr(0, field.find(separator));
    }
    entry->unit = field.c_str();
    return true;
}

// Checks run in a fixed order and the first hit is the one reported. A tag of 99 characters
// passes, one of 100 does not.
std::wstring CKPXCSVImportExport::Refusal(const T_SIGNAL_LIST_ENTRY& entry)
{
    if (!std::isfinite(entry.phys0))
        return L"Phys0 is no finite number";
    if (!std::isfinite(entry.phys100))
        return L"Phys100 is no finite number";
    if (entry.tag.Length() > MaxTagLength)
        return L"the tag is longer than " + std::to_wstring(MaxTagLength) + L" characters";
    return {};
}

bool CKPXCSVImportExport::AddEntry(const T_SIGNAL_LIST_ENTRY& entry)
{
    // Only the low byte selects the list: module 257 (0x0101) lands in slot 1. The stored entry
    // keeps the full number, and an export writes 257 again.
    const ULONG slot = static_cast<ULONG>(entry.module) & 0xFF;
    if (slot < 1 || slot > SlotCount)
        return false;
    m_entries[slot - 1].push_back(entry);
    return true;
}

ULONG CKPXCSVImportExport::GetEntryCount(ULONG slot) const
{
    if (slot < 1 || slot > SlotCount)
        return 0;
    return static_cast<ULONG>(m_entries[slot - 1].size());
}

bool CKPXCSVImportExport::GetEntry(ULONG slot, ULONG index, T_SIGNAL_LIST_ENTRY* entry) const
{
    // The slot is checked before it indexes the array, since slot 0 would wrap to a huge index.
    // Slots count from 1, entries from 0.
    if (!entry || slot < 1 || slot > SlotCount || index >= m_entries[slot - 1].size())
        return false;
    *entry = m_entries[slot - 1][index];
    return true;
}

// Moves one entry from the taken to the refused count once the report line is written; if the
// write fails, both counts stay and the outcome records the failure. The entry itself is not
// removed from the lists. Unlike the lines from ReadSignalList, this one is tab-separated whatever
// the imported file used.
bool CKPXCSVImportExport::AppendRejectedEntry(const T_SIGNAL_LIST_ENTRY& entry, const std::wstring& reportPath,
                                              const std::wstring& reason)
{
    try {
        std::string error;
        if (!AppendReportLines(reportPath, {ExportLine(entry, m_addressMode) + L'\t' + reason}, &error))
            return ReportUnwritable(error);
        // An entry read from the file that its module did not take.
        if (m_outcome.taken > 0)
            --m_outcome.taken;
        ++m_outcome.refused;
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXCSVImportExport::ReportUnwritable(const std::string& error)
{
    m_outcome.failure = T_IMPORT_OUTCOME::ReportUnwritable;
    m_outcome.reason = zv7::win::Utf8ToWide(error);
    return false;
}

bool CKPXCSVImportExport::AppendReportLines(const std::wstring& reportPath, const std::vector<std::wstring>& lines,
                                            std::string* error)
{
    // Success without opening the report.
    if (lines.empty())
        return true;
    std::string bytes;
    for (const std::wstring& line : lines) {
        kpx::AppendUtf16(&bytes, line);
        kpx::AppendUtf16(&bytes, L"\r\n");
    }
    // A link planted in the report's place is not written through.
    return zv7::win::WriteOutputFile(zv7::win::ToNativePath(reportPath), bytes, true, error,
                                     std::string_view("\xFF\xFE", 2));
}

// Uses tabs and the user's decimal sign, independent of m_format. Text members without a string
// are written as empty fields, so a row keeps its eleven columns.
std::wstring CKPXCSVImportExport::ExportLine(const T_SIGNAL_LIST_ENTRY& entry, LONG addressMode) const
{
    LONG address[4] = {};
    AddressBytes(entry.stationAddress, addressMode, address);
    std::wstring line;
    for (LONG number : {address[0], address[1], address[2], address[3], entry.module, entry.signal}) {
        line += std::to_wstring(number);
        line += L'\t';
    }
    line += FieldText(entry.tag.m_str ? entry.tag.m_str : L"");
    line += L'\t';
    line += FieldText(entry.note.m_str ? entry.note.m_str : L"");
    line += L'\t';
    line += NumberText(entry.phys0, !m_decimalPoint);
    line += L'\t';
    line += NumberText(entry.phys100, !m_decimalPoint);
    line += L'\t';
    line += FieldText(entry.unit.m_str ? entry.unit.m_str : L"");
    return line;
}

// Digits are cut off, not rounded: 12.3456 is first "12.345600" and then "12.345". A value of
// 12345.5 would end in its point as "12345." and loses it, and 123456.5 keeps all six digits
// before the point. Small values lose digits the same way: 0.00001 becomes "0.0000".
std::wstring CKPXCSVImportExport::NumberText(float value, bool decimalComma)
{
    // Ample for fixed notation: even the largest double has 309 digits before the point.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value), std::chars_format::fixed, 6);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::string("0.000000");
    const std::size_t point = text.find('.');
    if (point != std::string::npos && point < NumberTextLength) {
        text.resize(NumberTextLength);
        if (text.back() == '.')
            text.pop_back();
    } else if (point != std::string::npos) {
        text.resize(point);
    }
    std::wstring wide(text.begin(), text.end());
    if (decimalComma) {
        for (wchar_t& c : wide) {
            if (c == L'.')
                c = L',';
        }
    }
    return wide;
}

// The counterpart of ReadTextField: a"b is written as "a""b" and read back as a"b. Commas and
// semicolons need no quoting because the export separates with tabs.
std::wstring CKPXCSVImportExport::FieldText(const std::wstring& text)
{
    if (text.find_first_of(L"\"\t") == std::wstring::npos)
        return text;
    std::wstring quoted(1, L'"');
    for (wchar_t c : text) {
        quoted.push_back(c);
        if (c == L'"')
            quoted.push_back(L'"');
    }
    quoted.push_back(L'"');
    return quoted;
}
