/*
 * Turns the raw bytes of the two CSV inputs into typed records. ReadWholeFile loads a file within
 * a size limit, and the two parsers then work on the bytes alone: CheckText refuses unusable text
 * first, SplitLines cuts views into the bytes, and a Fields cursor reads one line from left to
 * right. The catalogue parser keeps what it read before a bad line, while the slot list parser
 * drops its records. Errors and warnings travel back in the result structs, since nothing here
 * prints.
 */
#include "l5xtool/CsvReaders.h"

#include <fstream>
#include <limits>

#include "l5xtool/Tables.h"

namespace zv7::l5x {

namespace {

// LF is left out because SplitLines has already removed it from the lines tested here.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Splits the bytes into lines at LF; a CR right before the LF is dropped.
std::vector<std::string_view> SplitLines(std::string_view bytes)
{
    // The views point into `bytes`, which must outlive them. A final LF opens no extra line:
    // "a\r\nb\n" gives "a" and "b". Empty lines in between are kept, so index + 1 is the line
    // number in the file.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }
    return lines;
}

bool IsBlankLine(std::string_view line)
{
    for (char c : line)
        if (!IsBlank(c))
            return false;
    return true;
}

// A cursor over one line with the scanf-like field readers.
class Fields {
public:
    explicit Fields(std::string_view line) : s_(line) { }

    // "%hu"-like: leading blanks skipped, then at least one digit. The value
    // saturates at 65536 + so that a caller can tell an out-of-range number.
    bool Number(std::uint32_t& value)
    {
        SkipBlanks();
        std::size_t digits = 0;
        std::uint64_t v = 0;
        while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') {
            // Once v has reached 2^32 it stops growing but the digits are still consumed, so a
            // digit string of great length neither overflows 64 bits nor leaves a tail for the
            // next field.
            if (v < 0x100000000ull)
                v = v * 10 + static_cast<unsigned>(s_[p_] - '0');
            ++p_;
            ++digits;
        }
        if (digits == 0)
            return false;
        value = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
        return true;
    }

    bool U16(std::uint16_t& value)
    {
        std::uint32_t v = 0;
        // The saturated value of Number is above 0xFFFF as well, so 65536 and far longer numbers
        // fail the same way.
        if (!Number(v) || v > 0xFFFF)
            return false;
        value = static_cast<std::uint16_t>(v);
        return true;
    }

    // "%d": leading blanks, an optional sign, digits, within 32 bits.
    bool I32(std::int32_t& value)
    {
        SkipBlanks();
        bool negative = false;
        if (p_ < s_.size() && (s_[p_] == '-' || s_[p_] == '+')) {
            negative = s_[p_] == '-';
            ++p_;
        }
        std::uint32_t v = 0;
        // Number would skip blanks by itself, so this test is what refuses "- 5" with a gap behind
        // the sign.
        if (p_ >= s_.size() || s_[p_] < '0' || s_[p_] > '9')
            return false;
        if (!Number(v))
            return false;
        // The sign is applied in 64 bits, so that -2147483648 passes while +2147483648 is refused.
        std::int64_t signedValue = negative ? -static_cast<std::int64_t>(v) : v;
        if (signedValue < std::numeric_limits<std::int32_t>::min() ||
            signedValue > std::numeric_limits<std::int32_t>::max())
            return false;
        value = static_cast<std::int32_t>(signedValue);
        return true;
    }

    // "%[^;]": at least one character up to the next ';'.
    bool Text(std::string& value)
    {
        // Blanks are kept as part of the text, and the ';' stays unread for the following Literal.
        // An empty field fails without moving the cursor.
        std::size_t end = s_.find(';', p_);
        if (end == std::string_view::npos)
            end = s_.size();
        if (end == p_)
            return false;
        value.assign(s_.substr(p_, end - p_));
        p_ = end;
        return true;
    }

    // "%s": leading blanks skipped, then a word up to the next blank.
    bool Word(std::string& value)
    {
        SkipBlanks();
        std::size_t start = p_;
        while (p_ < s_.size() && !IsBlank(s_[p_]))
            ++p_;
        if (p_ == start)
            return false;
        value.assign(s_.substr(start, p_ - start));
        return true;
    }

    bool Literal(char c)
    {
        if (p_ < s_.size() && s_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }

    bool Literal(std::string_view text)
    {
        // p_ never passes the end of s_, so substr cannot throw. A text shorter than the wanted
        // one compares unequal and leaves the cursor where it was.
        if (s_.substr(p_, text.size()) == text) {
            p_ += text.size();
            return true;
        }
        return false;
    }

    // Nothing but blanks is left.
    bool AtEnd()
    {
        SkipBlanks();
        return p_ == s_.size();
    }

    void Reset() { p_ = 0; }

private:
    void SkipBlanks()
    {
        while (p_ < s_.size() && IsBlank(s_[p_]))
            ++p_;
    }

    std::string_view s_;
    std::size_t p_ = 0;
};

// The && chain stops at the first field that does not fit, which may leave `e` partly filled;
// ParseCatalogue then discards it. "1;Input;7;0;0;0;-5;AI8H" gives moduleId 7, field7 -5 and code
// "AI8H". Literal skips no blanks, so "1 ;Input" is refused although "1; Input" is read.
bool ParseCatalogueLine(std::string_view line, CatalogueEntry& e)
{
    Fields f(line);
    return f.U16(e.field1) && f.Literal(';') && f.Text(e.description) && f.Literal(';') && f.U16(e.moduleId) &&
           f.Literal(';') && f.U16(e.field4) && f.Literal(';') && f.U16(e.field5) && f.Literal(';') &&
           f.U16(e.field6) && f.Literal(';') && f.I32(e.field7) && f.Literal(';') && f.Word(e.code) && f.AtEnd();
}

enum class SlotLine {
    Record,
    Empty,
    OutOfRange,
    Other
};

// The range is judged only after the whole line has proved well formed: "17;;;;;" is OutOfRange,
// but "17;abc" is Other and spoils the list. r.slot is set for a Record alone.
SlotLine ParseSlotLine(std::string_view line, SlotRecord& r, std::uint32_t& slotNumber)
{
    Fields f(line);
    if (!f.Number(slotNumber) || !f.Literal(';'))
        return SlotLine::Other;
    const bool inRange = slotNumber >= 1 && slotNumber <= kSlots;
    // "%i;;;;;": the slot number followed by five empty fields.
    Fields empty(line);
    // A second cursor tries the empty form from the line's start, because Text refuses an empty
    // field and would turn "3;;;;;" into Other.
    std::uint32_t ignored = 0;
    if (empty.Number(ignored) && empty.Literal(";;;;;") && empty.AtEnd())
        return inRange ? SlotLine::Empty : SlotLine::OutOfRange;
    if (!(f.Text(r.moduleType) && f.Literal(';') && f.U16(r.moduleId) && f.Literal(';') && f.U16(r.dataType) &&
          f.Literal(';') && f.U16(r.hart) && f.Literal(';') && f.U16(r.extendedHart) && f.AtEnd()))
        return SlotLine::Other;
    if (!inRange)
        return SlotLine::OutOfRange;
    r.slot = static_cast<std::uint16_t>(slotNumber);
    return SlotLine::Record;
}

}  // namespace

// `line` may be null and is written for LineTooLong alone. Bytes from 0x80 up are accepted, so
// descriptions may hold characters beyond ASCII.
TextProblem CheckText(std::string_view bytes, std::size_t* line)
{
    if (bytes.empty())
        return TextProblem::Empty;
    std::size_t lineNo = 1;
    std::size_t length = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            ++lineNo;
            length = 0;
            continue;
        }
        if (c < 0x20 && c != '\t' && c != '\r')
            return TextProblem::Binary;
        if (c == 0x7F)
            return TextProblem::Binary;
        // A CR counts only when it is not the line end.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        // Exactly 1024 characters still pass and the 1025th fails. The CR of a CRLF was skipped
        // above, so both line end styles have the same limit.
        if (++length > kMaxLineLength) {
            if (line)
                *line = lineNo;
            return TextProblem::LineTooLong;
        }
    }
    return TextProblem::None;
}

CatalogueParse ParseCatalogue(std::string_view bytes, const std::string& name)
{
    CatalogueParse out;
    out.problem = CheckText(bytes, &out.problemLine);
    if (out.problem != TextProblem::None)
        return out;
    const auto lines = SplitLines(bytes);
    for (std::size_t i = 1; i < lines.size(); ++i) {  // line 0 is the header
        if (IsBlankLine(lines[i]))
            continue;
        // The limit is tested before parsing, so the hundredth non-blank line ends the reading
        // with this warning whatever it holds.
        if (out.entries.size() == kCatalogueEntries) {
            out.warnings.push_back(" Warning: File " + name + " holds more than " + std::to_string(kCatalogueEntries) +
                                   " entries; the rest is ignored.\r\n");
            break;
        }
        CatalogueEntry e;
        if (!ParseCatalogueLine(lines[i], e)) {
            out.warnings.push_back(" Warning: Line " + std::to_string(i + 1) + " of file " + name +
                                   " is no catalogue entry; reading ends there.\r\n");
            break;
        }
        out.entries.push_back(std::move(e));
    }
    return out;
}

SlotListParse ParseSlotList(std::string_view bytes, const std::string& name)
{
    SlotListParse out;
    out.problem = CheckText(bytes, &out.problemLine);
    if (out.problem != TextProblem::None)
        return out;
    const auto lines = SplitLines(bytes);
    std::size_t read = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {  // line 0 is the header
        if (IsBlankLine(lines[i]))
            continue;
        if (read == kSlots) {
            out.warnings.push_back(" Warning: File " + name + " holds more than " + std::to_string(kSlots) +
                                   " slot lines; the rest is ignored.\r\n");
            break;
        }
        // Empty slots and out-of-range lines count too, so a seventeenth non-blank line ends the
        // reading even if fewer records were stored.
        ++read;
        SlotRecord r;
        std::uint32_t slot = 0;
        switch (ParseSlotLine(lines[i], r, slot)) {
        // A slot number that occurs twice is stored twice here; ReadDtmExportCsv takes the first
        // one in file order.
        case SlotLine::Record: out.records.push_back(std::move(r)); break;
        case SlotLine::Empty: out.emptySlots.push_back(static_cast<std::uint16_t>(slot)); break;
        case SlotLine::OutOfRange:
            out.warnings.push_back(" Warning: Line " + std::to_string(i + 1) + " of file " + name + " names slot " +
                                   std::to_string(slot) + " outside 1..16; the line is ignored.\r\n");
            break;
        case SlotLine::Other:
            out.problem = TextProblem::MalformedLine;
            out.problemLine = i + 1;
            // Nothing read so far may survive, or a caller that overlooks `problem` would work
            // with a shortened station.
            out.records.clear();
            out.emptySlots.clear();
            return out;
        }
    }
    return out;
}

FileRead ReadWholeFile(const std::filesystem::path& path, std::size_t limit, std::string& content)
{
    content.clear();
    // Only a regular file is opened: a pipe would block the run for ever and
    // a device may never end.
    std::error_code ec;
    // The error code overload does not throw. A status that cannot be determined counts as not
    // existing and ends as Missing. Links are followed, so a link to a regular file is read.
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
        return FileRead::Missing;
    if (!std::filesystem::is_regular_file(status))
        return FileRead::NotRegular;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return FileRead::Missing;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last block is usually short and sets the stream's fail state, yet its bytes count.
        // That is why gcount decides here and not the stream state.
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        // Tested before appending, so `content` never grows past `limit`; a file of exactly that
        // size is still accepted.
        if (content.size() + static_cast<std::size_t>(got) > limit) {
            content.clear();
            return FileRead::TooLarge;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    // Reaching the end sets eof and fail but not bad, which is how a real read error is told from
    // a normal end. An empty file ends as Done, and CheckText reports it later.
    if (in.bad()) {
        content.clear();
        return FileRead::Failed;
    }
    return FileRead::Done;
}

}  // namespace zv7::l5x
