#include "l5xtool/Assembly.h"

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "l5xtool/Format.h"

namespace zv7::l5x {

namespace {

constexpr const char* kUnableToOpen = " Error: Unable to open file %s.\r\n";

}  // namespace

Assembler::Assembler(const ToolState& state, Printer& printer) : state_(state), printer_(printer) {}

std::string Assembler::TemplatePath(const std::string& name) const {
  return state_.templateDir + name + ".l5x";
}

bool Assembler::ReadTemplate(const std::string& path, std::string& content, const char* openError) {
  bool tooLarge = false;
  std::error_code ec;
  const auto resolved = state_.Resolve(path);
  if (!ReadWholeFile(resolved, kMaxTemplateFileSize, content, &tooLarge)) {
    // Tell a file that opens but cannot be read from one that is missing.
    std::ifstream probe(resolved, std::ios::binary);
    if (probe && !std::filesystem::is_directory(resolved, ec))
      printer_.Error(Format(" Error: Failed to copy content of %s to RAM.\r\n", path.c_str()));
    else
      printer_.Error(Format(openError, path.c_str()));
    return false;
  }
  if (tooLarge) {
    printer_.Error(Format(" Error: Not enough free memory to read out %s.\r\n", path.c_str()));
    return false;
  }
  return true;
}

bool Assembler::ReadHeadTemplate() {
  std::string content;
  if (!ReadTemplate(TemplatePath("HEAD"), content, kUnableToOpen)) return false;
  text_ = std::move(content);
  return true;
}

void Assembler::AppendText(std::string_view text, bool lineBreak) {
  text_.append(text);
  if (lineBreak) AppendNewLine();
}

void Assembler::AppendNewLine() { text_.append("\r\n"); }

bool Assembler::AppendTemplateFile(const std::string& name) {
  const std::string path = TemplatePath(name);
  printer_.Progress(" Reading File " + path + " ...\r\n");
  std::string content;
  if (!ReadTemplate(path, content, kUnableToOpen)) return false;
  text_.append(content);
  return true;
}

void Assembler::ReplaceAll(std::string_view from, std::string_view to) {
  if (from == to || from.empty()) return;
  std::string out;
  out.reserve(text_.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text_.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text_, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text_, pos, std::string::npos);
  text_ = std::move(out);
}

bool Assembler::WriteOutputFile(const std::string& path) {
  const std::string name = ReplaceExtension(path, ".l5x");
  const auto resolved = state_.Resolve(name);
  std::FILE* f = std::fopen(resolved.c_str(), "wb");
  if (!f) {
    printer_.Error(Format(" Error: Failed to access file %s.\r\n", name.c_str()));
    return false;
  }
  const bool ok = std::fwrite(text_.data(), 1, text_.size(), f) == text_.size();
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) {
    std::error_code ec;
    std::filesystem::remove(resolved, ec);
    printer_.Error(Format(" Error: Failed to write into file %s.\r\n", name.c_str()));
    return false;
  }
  // Printed only after the file was written (issue 11).
  printer_.Print(Format(" SUCCESS: Creating file %s ...\r\n\r\n", name.c_str()));
  return true;
}

bool AssembleAndWrite(const ToolState& state, Printer& printer) {
  const Generation& g = state.gen;
  Assembler a(state, printer);

  // Step 8: assembly (Part 14.103).
  if (!a.ReadHeadTemplate()) return false;
  a.AppendText("</DataTypes>", true);
  if (!a.AppendTemplateFile("PROG") || !a.AppendTemplateFile("END")) return false;

  // Step 9: placeholders.
  if (g.blankCopRungs && state.count < 14) {
    a.ReplaceAll(" COP(ZV7_1:I2.Data[12],ZV7_1I[252],72) ", " ");
    a.ReplaceAll(" COP(ZV7_1O[252],ZV7_1:O2.Data[12],72) ", " ");
  }
  a.ReplaceAll("ZV7_1", state.name);
  a.ReplaceAll(g.moduleTypeName, std::string(g.typeReplacementPrefix) + state.name);
  a.ReplaceAll(",262)", Format(",%d)", state.sumOutputListed));

  // Step 10: report.
  const ConnectionSize size = g.connectionSizes[state.count - 1];
  printer.Print(g.connectionTexts[state.count - 1]);
  printer.Print(Format(" Connection Input Size:  %3d SINT\r\n", size.input));
  printer.Print(Format(" Connection Output Size: %3d SINT\r\n\r\n", size.output));

  // Step 11: output.
  return a.WriteOutputFile(state.outputPath);
}

}  // namespace zv7::l5x
