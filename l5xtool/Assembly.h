// L5X assembly from template parts (Part 14.103): the output text is built
// in memory from the template files of the template folder and written at
// the end. The text's end is its write position.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "l5xtool/Tool.h"

namespace zv7::l5x {

// Sanity limit for one template file (the Part's buffers were 200000 bytes
// for a whole part and 50000/100000 for an add-on instruction; the files
// are read whole here, up to this size).
constexpr std::size_t kMaxTemplateFileSize = 16 * 1024 * 1024;

class Assembler {
 public:
  Assembler(const ToolState& state, Printer& printer);

  bool ReadHeadTemplate();
  void AppendText(std::string_view text, bool lineBreak);
  void AppendNewLine();
  bool AppendTemplateFile(const std::string& name);
  // Replaces every occurrence of `from` by `to` in the whole text.
  void ReplaceAll(std::string_view from, std::string_view to);
  // Writes the text to `path` with its extension replaced by ".l5x".
  bool WriteOutputFile(const std::string& path);

  const std::string& Text() const { return text_; }

 private:
  std::string TemplatePath(const std::string& name) const;
  // Reads a template file whole; prints the Part's error texts on failure.
  bool ReadTemplate(const std::string& path, std::string& content, const char* openError);

  const ToolState& state_;
  Printer& printer_;
  std::string text_;
};

// Part 14.101 step 8-11 after the module check: assembly, replacement,
// report and output. False after an error was printed.
bool AssembleAndWrite(const ToolState& state, Printer& printer);

}  // namespace zv7::l5x
