// L5X assembly from template parts: the output text is built
// in memory from the template files of the template folder and written at
// the end. The text's end is its write position.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "l5xtool/Tool.h"

namespace zv7::l5x {

// Sanity limit for one template file: the files are read whole, up to this
// size, far above any part or add-on instruction a template folder holds.
constexpr std::size_t kMaxTemplateFileSize = 16 * 1024 * 1024;

class Assembler {
public:
    Assembler(const ToolState& state, Printer& printer);

    bool ReadHeadTemplate();
    // UDT_ + type + suffix: the file's data type without Use="Target".
    bool AppendDataTypeTemplate(const std::string& type, const std::string& suffix);
    // The module data type of one direction ('I' column 0, 'O' column 1).
    void WriteModuleDataType(char letter, int column);
    void AppendText(std::string_view text, bool lineBreak);
    void AppendNewLine();
    bool AppendTemplateFile(const std::string& name);
    // AOI_MAP + suffix: the add-on instruction definition; sets the MOD_List
    // position.
    bool AppendAddOnInstruction(const std::string& suffix);
    // The controller tag: raw data, IN and OUT members, CFG array, mappings.
    bool WriteTags();
    // Replaces every occurrence of `from` by `to` in the whole text.
    void ReplaceAll(std::string_view from, std::string_view to);
    // Writes the text to `path` with its extension replaced by ".l5x".
    bool WriteOutputFile(const std::string& path);

    const std::string& Text() const { return text_; }

private:
    std::string TemplatePath(const std::string& name) const;
    // Reads a template file whole; prints the tool's error texts on failure.
    bool ReadTemplate(const std::string& path, std::string& content, const char* openError);
    // Reads a part that may carry no I/O data: announces it, and says so when
    // it is empty (the caller then leaves it out).
    bool ReadIoDataTemplate(const std::string& path, std::string& content);
    bool NotFound(std::string_view marker);
    // One structure member part per position with data in `column`, each
    // with its asterisk pair replaced by the position's two digits.
    bool AppendStructureMembers(int column);

    // Raw data of the tag: bytes as "XX " with a line break after each 16.
    void RawByte(unsigned value);
    void RawZeros(std::size_t count);

    const ToolState& state_;
    Printer& printer_;
    std::string text_;
    std::size_t modListPos_ = std::string::npos;  // MOD_List default data
    std::size_t rawBytes_ = 0;
};

// Steps 8-11 after the module check: assembly, replacement,
// report and output. False after an error was printed.
bool AssembleAndWrite(const ToolState& state, Printer& printer);

}  // namespace zv7::l5x
