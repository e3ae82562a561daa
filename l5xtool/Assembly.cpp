/*
 * Builds the text of an L5X file in memory from template files and generated elements, then writes
 * it out in one step. AssembleAndWrite drives an Assembler whose steps append to text_, so the
 * order of the calls is the order of the document. The add-on instructions must come before the
 * tags, because they leave in modListPos_ the offset of default data that WriteTags copies.
 * Placeholders are replaced last, as that moves offsets in text_. A step that fails has printed
 * its error and stops the run before the output file is touched.
 */
#include "l5xtool/Assembly.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "l5xtool/Format.h"
#include "platform/win/Files.h"

namespace zv7::l5x {

namespace {

// Both texts are used as the format with the file name as sole argument, so each must keep exactly
// one %s.
constexpr const char* kUnableToOpen = " Error: Unable to open file %s.\r\n";
constexpr const char* kFailedToAccess = " Error: Failed to access file %s.\r\n";

}  // namespace

Assembler::Assembler(const ToolState& state, Printer& printer) : state_(state), printer_(printer) { }

std::string Assembler::TemplatePath(const std::string& name) const
{
    // Joined without a separator, so a non-empty templateDir must already end with one.
    return state_.templateDir + name + ".l5x";
}

// openError is used only for a missing file; the other failures have fixed texts. The messages
// show the path as given, while the file is read from the resolved path.
bool Assembler::ReadTemplate(const std::string& path, std::string& content, const char* openError)
{
    switch (ReadWholeFile(state_.Resolve(path), kMaxTemplateFileSize, content)) {
    case FileRead::Done: return true;
    case FileRead::Missing: printer_.Error(Format(openError, path.c_str())); return false;
    case FileRead::NotRegular:
        printer_.Error(Format(" Error: File %s is not a regular file.\r\n", path.c_str()));
        return false;
    case FileRead::TooLarge:
        printer_.Error(Format(" Error: Not enough free memory to read out %s.\r\n", path.c_str()));
        return false;
    case FileRead::Failed:
        printer_.Error(Format(" Error: Failed to copy content of %s to RAM.\r\n", path.c_str()));
        return false;
    }
    return false;
}

bool Assembler::ReadHeadTemplate()
{
    std::string content;
    if (!ReadTemplate(TemplatePath("HEAD"), content, kUnableToOpen))
        return false;
    // Replaces whatever text_ held, so this has to be the first assembly step.
    text_ = std::move(content);
    return true;
}

bool Assembler::NotFound(std::string_view marker)
{
    printer_.Error(" Error: String " + std::string(marker) + " not found.\r\n");
    return false;
}

// An empty file is a success with an info line, and the callers then add nothing. It is how a
// module without data in one direction passes.
bool Assembler::ReadIoDataTemplate(const std::string& path, std::string& content)
{
    printer_.Progress(" Reading File " + path + " ...\r\n");
    if (!ReadTemplate(path, content, kFailedToAccess))
        return false;
    if (content.empty())
        printer_.Progress(" Info: File " + path + " doesn't contain any IO Data.\r\n");
    return true;
}

bool Assembler::AppendDataTypeTemplate(const std::string& type, const std::string& suffix)
{
    const std::string path = state_.templateDir + "UDT_" + type + suffix + ".l5x";
    std::string content;
    if (!ReadIoDataTemplate(path, content))
        return false;
    if (content.empty())
        return true;
    constexpr std::string_view kDataType = "<DataType ";
    constexpr std::string_view kUseTarget = "Use=\"Target\" ";
    const std::size_t element = content.find(kDataType);
    if (element == std::string::npos)
        return NotFound(kDataType);
    const std::size_t use = content.find(kUseTarget, element);
    if (use == std::string::npos)
        return NotFound(kUseTarget);
    // Restarts the element and continues after the Use attribute, which drops that attribute and
    // anything between it and the tag name: <DataType Use="Target" Name="X"> becomes <DataType
    // Name="X">.
    text_.append(kDataType);
    text_.append(content, use + kUseTarget.size(), std::string::npos);
    // The next piece overwrites the closing elements copied with the type.
    const std::size_t end = text_.find("</DataTypes>");
    if (end == std::string::npos)
        return NotFound("</DataTypes>");
    // The search ran over all of text_, not just the new part, so no earlier text may contain this
    // closing tag or it would be cut there. AssembleAndWrite adds the final one after the last
    // type.
    text_.resize(end);
    return true;
}

// Column 0 selects the input sizes and any other value the output sizes; letter only goes into the
// names, so the two arguments must agree.
void Assembler::WriteModuleDataType(char letter, int column)
{
    const Generation& g = state_.gen;
    text_ += "<DataType ";
    text_ += "Name=\"";
    text_ += g.moduleTypeName;
    text_ += '_';
    text_ += letter;
    text_ += "\" Family=\"NoFamily\" Class=\"User\">\r\n";
    AppendText("<Members>", true);
    // Entries below kEndOfList are indexes into g.rows; the first one that is not ends the list.
    // The size check covers a list without such an entry.
    for (std::size_t n = 0; n < state_.positions.size() && state_.positions[n] < kEndOfList; ++n) {
        const ModuleRow& row = g.rows[state_.positions[n]];
        if ((column == 0 ? row.input : row.output) == 0)
            continue;
        text_ += "<Member Name=\"";
        // The number is the position in the list, not a running member count: if position 1 has no
        // data in this direction, S00_ is followed by S02_. AppendStructureMembers numbers in the
        // same way, so both parts name the same members.
        text_ += Format("S%02zu_", n);
        text_ += row.tmpl;
        text_ += "\" DataType=\"UDT_";
        text_ += row.tmpl;
        text_ += g.memberTypeInfix;
        text_ += letter;
        text_ += "\" Dimension=\"0\" Radix=\"NullType\" Hidden=\"false\" ExternalAccess=\"Read/Write\">\r\n";
        text_ += column == 0 ? "<Description>\r\n<![CDATA[IN " : "<Description>\r\n<![CDATA[OUT ";
        text_ += row.tmpl;
        text_ += "]]>\r\n</Description>\r\n";
        AppendText("</Member>", true);
    }
    AppendText("</Members>", true);
    AppendText("</DataType>", true);
}

bool Assembler::AppendAddOnInstruction(const std::string& suffix)
{
    const std::string path = state_.templateDir + "AOI_MAP" + suffix + ".l5x";
    std::string content;
    if (!ReadIoDataTemplate(path, content))
        return false;
    if (content.empty())
        return true;
    constexpr std::string_view kEnd = "</AddOnInstructionDefinitions>";
    constexpr std::string_view kStart = "<AddOnInstructionDefinition ";
    const std::size_t cut = content.find(kEnd);
    if (cut == std::string::npos)
        return NotFound(kEnd);
    // Drops the closing container tag and everything behind it, so that two instructions can share
    // the one container AssembleAndWrite writes around them.
    content.resize(cut);
    const std::size_t start = content.find(kStart);
    if (start == std::string::npos)
        return NotFound(kStart);
    const std::size_t base = text_.size();
    text_.append(content, start, std::string::npos);

    // The default data of the parameter "MOD_List" (required).
    const std::size_t name = text_.find("\"MOD_List\"", base);
    // The search starts at base, so it can't hit the same parameter in an instruction appended
    // earlier.
    if (name == std::string::npos)
        return NotFound("MOD_List");
    constexpr std::string_view kDefaultData = "<DefaultData>";
    const std::size_t data = text_.find(kDefaultData, name);
    if (data == std::string::npos)
        return NotFound(kDefaultData);
    // A later call overwrites this offset, so WriteTags uses the last non-empty template. Text may
    // only be appended between here and there, or the offset would point elsewhere.
    modListPos_ = data + kDefaultData.size();

    // Trims what follows the last tag so that exactly one line break ends the piece. The cut can't
    // fall before modListPos_, since the <DefaultData> tag in front of it ends in '>' itself.
    const std::size_t last = text_.rfind('>');
    if (last != std::string::npos && last >= base)
        text_.resize(last + 1);
    AppendNewLine();
    return true;
}

// Writes the low 8 bits as two hex digits and a space, so 300 gives "2C ". rawBytes_ runs on
// across calls, which keeps lines at 16 bytes whichever step writes them.
void Assembler::RawByte(unsigned value)
{
    text_ += Format("%02X ", value & 0xFFu);
    if (++rawBytes_ % 16 == 0)
        AppendNewLine();
}

void Assembler::RawZeros(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        RawByte(0);
}

bool Assembler::AppendStructureMembers(int column)
{
    const Generation& g = state_.gen;
    for (std::size_t n = 0; n < state_.positions.size() && state_.positions[n] < kEndOfList; ++n) {
        const ModuleRow& row = g.rows[state_.positions[n]];
        if ((column == 0 ? row.input : row.output) == 0)
            continue;
        const std::size_t partStart = text_.size();
        if (!AppendTemplateFile(std::string("SM_") + row.tmpl + (column == 0 ? g.rowSuffixI : g.rowSuffixO)))
            return false;
        // The asterisk pair is searched in the part just appended.
        const std::size_t star = text_.find('*', partStart);
        // A '*' at the very end counts as not found, because two characters are replaced.
        if (star == std::string::npos || star + 1 >= text_.size())
            return NotFound("*");
        // Only the first '*' and the character after it are replaced: at position 3, "S**_"
        // becomes "S03_".
        text_.replace(star, 2, Format("%02zu", n));
    }
    return true;
}

// Writes the tag's content twice, first as raw hex bytes and then as named structure members. Both
// forms describe the same values, so a change to the layout or the tokens has to be made in both.
bool Assembler::WriteTags()
{
    const Generation& g = state_.gen;
    if (!AppendTemplateFile("Tags_Head"))
        return false;

    // Raw data of the tag.
    rawBytes_ = 0;
    RawZeros(static_cast<std::size_t>(state_.sumInput) + state_.sumOutput);
    for (std::size_t n = 0; n < kPositions; ++n) {
        // Each position takes 12 bytes: the length in the first of four, then eight for the
        // characters. "ABCD" gives 04 00 00 00 41 42 43 44 and four zeros. An unused position is
        // all zeros.
        if (n >= state_.count) {
            RawZeros(12);
            continue;
        }
        const std::string& token = state_.tokens[n];  // at most 6 characters (checked)
        RawByte(static_cast<unsigned>(token.size()));
        RawZeros(3);
        for (char c : token)
            RawByte(static_cast<unsigned char>(c));
        // The min keeps the unsigned subtraction from wrapping below zero.
        RawZeros(12 - 4 - std::min<std::size_t>(token.size(), 8));
    }
    std::size_t head = 0;
    for (std::size_t e = 0; e <= 4; ++e)
        head += g.partSizes[e];
    // The 1 takes the first byte of the parts summed above, hence one zero less. Their sum must be
    // at least 1, as head - 1 would wrap.
    RawByte(1);
    RawZeros(head - 1);
    if (modListPos_ != std::string::npos) {
        std::size_t end = text_.find('<', modListPos_);
        if (end == std::string::npos)
            end = text_.size();
        std::string data;
        for (std::size_t i = modListPos_; i < end; ++i)
            if (text_[i] != '\r' && text_[i] != '\n')
                data += text_[i];
        // Gives the last byte its separator, so that each byte is three characters: "01 02"
        // becomes six characters and counts as two bytes.
        data += ' ';
        std::size_t chars = 0;
        for (char c : data) {
            text_ += c;
            // rawBytes_ is raised only at every third character, continuing the 16-byte lines that
            // RawByte began.
            if (++chars % 3 == 0 && ++rawBytes_ % 16 == 0)
                AppendNewLine();
        }
    }
    std::size_t zeros = 0;
    for (std::size_t e = g.zerosFirstEntry; e <= g.zerosLastEntry; ++e)
        zeros += g.partSizes[e];
    RawZeros(zeros);
    RawByte(1);
    RawZeros(g.partSizes[g.secondInstanceEntry] - 1u);
    // The line break must go before the space: after a full line the text ends in a space and a
    // break, otherwise just in a space. Tags_Mid then follows directly on the last hex digit.
    if (text_.ends_with("\r\n"))
        text_.resize(text_.size() - 2);
    if (text_.ends_with(' '))
        text_.resize(text_.size() - 1);

    if (!AppendTemplateFile("Tags_Mid"))
        return false;

    AppendText(std::string("<StructureMember Name=\"IN\" DataType=\"") + g.moduleTypeName + "_I\">", true);
    if (!AppendStructureMembers(0))
        return false;
    AppendText("</StructureMember>", true);
    AppendText(std::string("<StructureMember Name=\"OUT\" DataType=\"") + g.moduleTypeName + "_O\">", true);
    if (!AppendStructureMembers(1))
        return false;
    AppendText("</StructureMember>", true);

    // The dimension is a literal while the loop runs to kPositions, so the two must be changed
    // together.
    AppendText("<ArrayMember Name=\"CFG\" DataType=\"STRING8\" Dimensions=\"18\">", true);
    for (std::size_t n = 0; n < kPositions; ++n) {
        // Unlike the raw data, this reads a token for all positions, so tokens must hold
        // kPositions entries. Those from count on must be empty to match the zeros written above.
        const std::string& token = state_.tokens[n];
        text_ += "<Element Index=\"[";
        text_ += std::to_string(n);
        text_ += "]\">\r\n<Structure DataType=\"STRING8\">\r\n"
                 "<DataValueMember Name=\"LEN\" DataType=\"DINT\" Radix=\"Decimal\" Value=\"";
        text_ += std::to_string(token.size());
        text_ += "\"/>\r\n<DataValueMember Name=\"DATA\" DataType=\"STRING8\" Radix=\"ASCII\">\r\n<![CDATA[";
        // The quotes are not part of LEN: "ABCD" is written as 'ABCD' with a length of 4, and an
        // empty token as an empty CDATA section.
        if (!token.empty())
            text_ += "'" + token + "'";
        text_ += "]]>\r\n</DataValueMember>\r\n</Structure>\r\n</Element>";
        AppendNewLine();
    }
    AppendText("</ArrayMember>", true);
    if (!AppendTemplateFile("SM_MAP_I") || !AppendTemplateFile("SM_MAP_O"))
        return false;
    // These closing tags belong to elements that the tag templates have to open, as nothing in
    // this method does.
    AppendText("</Structure>", true);
    AppendText("</Data>", true);
    AppendText("</Tag>", true);
    AppendText("</Tags>", true);
    return true;
}

void Assembler::AppendText(std::string_view text, bool lineBreak)
{
    text_.append(text);
    if (lineBreak)
        AppendNewLine();
}

void Assembler::AppendNewLine()
{
    text_.append("\r\n");
}

// Takes the file unchanged, without adding a line break, so a template must bring its own. An
// empty file is accepted silently.
bool Assembler::AppendTemplateFile(const std::string& name)
{
    const std::string path = TemplatePath(name);
    printer_.Progress(" Reading File " + path + " ...\r\n");
    std::string content;
    if (!ReadTemplate(path, content, kUnableToOpen))
        return false;
    text_.append(content);
    return true;
}

void Assembler::ReplaceAll(std::string_view from, std::string_view to)
{
    // An empty search text would match without advancing and loop forever.
    if (from == to || from.empty())
        return;
    std::string out;
    out.reserve(text_.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text_.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(text_, pos, hit - pos);
        out.append(to);
        // Continues behind the match in the old text, so inserted text is not searched again.
        // Replacing "ZV7_1" by "ZV7_12" therefore ends after one pass.
        pos = hit + from.size();
    }
    out.append(text_, pos, std::string::npos);
    text_ = std::move(out);
}

bool Assembler::WriteOutputFile(const std::string& path)
{
    const std::string name = ReplaceExtension(path, ".l5x");
    const auto resolved = state_.Resolve(name);
    // The text goes into a new file beside the output and replaces the old
    // output only once it is whole: a failed write leaves the previous file
    // as it was, and a link in its place is replaced, not written through.
    std::string why;
    if (!zv7::win::WriteWholeFile(resolved.string(), text_, &why)) {
        // Relies on errno still holding the cause of the failed write, so no other call may come
        // in between. The three codes listed select the access message, the rest the write
        // message.
        const bool reached = errno != ENOENT && errno != ENOTDIR && errno != EACCES;
        printer_.Error(Format(reached ? " Error: Failed to write into file %s.\r\n" : kFailedToAccess, name.c_str()));
        printer_.Print(" " + why + "\r\n");
        return false;
    }
    // Printed only after the file was written.
    printer_.Print(Format(" SUCCESS: Creating file %s ...\r\n\r\n", name.c_str()));
    return true;
}

bool AssembleAndWrite(const ToolState& state, Printer& printer)
{
    const Generation& g = state.gen;
    Assembler a(state, printer);

    // Step 8: assembly.
    if (!a.ReadHeadTemplate())
        return false;
    for (const char* type : g.fixedDataTypes)
        if (!a.AppendDataTypeTemplate(type, g.rowSuffixI))
            return false;
    // Goes through all rows, not just the modules in use, so both templates of each row must exist
    // even if one is empty.
    for (const ModuleRow& row : g.rows) {
        if (!a.AppendDataTypeTemplate(row.tmpl, g.rowSuffixI))
            return false;
        if (!a.AppendDataTypeTemplate(row.tmpl, g.rowSuffixO))
            return false;
    }
    // Must follow the last AppendDataTypeTemplate, which cuts text_ at the closing tag, and
    // precede the </DataTypes> below.
    a.WriteModuleDataType('I', 0);
    a.WriteModuleDataType('O', 1);
    a.AppendText("</DataTypes>", true);
    a.AppendText("<Modules Use=\"Context\">\r\n<Module Use=\"Reference\" Name=\"S_ZV7\">\r\n"
                 "</Module>\r\n</Modules>\r\n",
                 false);
    a.AppendText("<AddOnInstructionDefinitions>", true);
    if (!a.AppendAddOnInstruction(g.aoiSuffixI) || !a.AppendAddOnInstruction(g.aoiSuffixO))
        return false;
    a.AppendText("</AddOnInstructionDefinitions>", true);
    if (!a.WriteTags())
        return false;
    if (!a.AppendTemplateFile("PROG") || !a.AppendTemplateFile("END"))
        return false;

    // Step 9: placeholders.
    if (g.blankCopRungs && state.count < 14) {
        // Has to run before "ZV7_1" is replaced: with the name ABC the text would read ABCO[252]
        // and no longer match.
        a.ReplaceAll(" COP(ZV7_1:I2.Data[12],ZV7_1I[252],72) ", " ");
        a.ReplaceAll(" COP(ZV7_1O[252],ZV7_1:O2.Data[12],72) ", " ");
    }
    a.ReplaceAll("ZV7_1", state.name);
    // Changes only the base name; the endings _I and _O stay, so the type definitions and the tags
    // that use them still agree.
    a.ReplaceAll(g.moduleTypeName, std::string(g.typeReplacementPrefix) + state.name);
    // The comma and bracket limit this to a last argument: with a sum of 40, ",262)" becomes
    // ",40)" and other uses of 262 stay.
    a.ReplaceAll(",262)", Format(",%d)", state.sumOutputListed));

    // Step 10: report.
    const ConnectionSize size = g.connectionSizes[state.count - 1];
    // The tables are indexed by count - 1, so count must be at least 1. The sizes are printed
    // before the output is written and appear even if that fails.
    printer.Print(g.connectionTexts[state.count - 1]);
    printer.Print(Format(" Connection Input Size:  %3d SINT\r\n", size.input));
    printer.Print(Format(" Connection Output Size: %3d SINT\r\n\r\n", size.output));

    // Step 11: output.
    return a.WriteOutputFile(state.outputPath);
}

}  // namespace zv7::l5x
