// Fuzz target of the import tool's two CSV readers: a fixed
// seed and a bounded number of inputs (argument 1, default 20000), built
// from the slot-list and catalogue fixtures by mutation (random bytes,
// truncation, over-long lines, binary bytes, line splicing). Each input goes
// to both parsers; the results must stay within the readers' limits. Every
// 500th input also goes through the whole run in a temporary folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "l5xtool/CsvReaders.h"
#include "l5xtool/Tables.h"
#include "l5xtool/Tool.h"

namespace fs = std::filesystem;
using namespace zv7::l5x;

namespace {

int failures = 0;

void Check(bool ok, const char* what, std::size_t input) {
  if (!ok) {
    ++failures;
    std::fprintf(stderr, "input %zu: %s\n", input, what);
  }
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Mutate(std::string s, std::mt19937& rng, const std::vector<std::string>& seeds) {
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  const int rounds = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < rounds; ++i) {
    switch (rng() % 10) {
      case 0:  // flip a byte to any value
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
        break;
      case 1:  // truncate
        s.resize(pick(s.size() + 1));
        break;
      case 2:  // over-long line
        s.insert(pick(s.size() + 1), std::string(kMaxLineLength + pick(64), 'x'));
        break;
      case 3:  // binary block
        for (int k = 0, n = static_cast<int>(pick(32)); k < n; ++k)
          s.insert(s.begin() + static_cast<long>(pick(s.size() + 1)), static_cast<char>(rng() % 32));
        break;
      case 4:  // CSV-ish characters
        s.insert(pick(s.size() + 1), 1, ";\r\n0123456789 \t-+"[pick(17)]);
        break;
      case 5:  // splice a part of another seed
        if (!seeds.empty()) {
          const std::string& o = seeds[pick(seeds.size())];
          const std::size_t from = pick(o.size() + 1);
          s.insert(pick(s.size() + 1), o.substr(from, pick(o.size() - from + 1)));
        }
        break;
      case 6:  // duplicate a line-sized chunk many times
        if (!s.empty()) {
          const std::size_t from = pick(s.size());
          const std::string chunk = s.substr(from, 1 + pick(40));
          for (int k = 0, n = static_cast<int>(pick(40)); k < n; ++k) s += chunk;
        }
        break;
      case 7:  // huge numbers and signs
        s.insert(pick(s.size() + 1), rng() % 2 ? "99999999999999999999" : "-65536");
        break;
      case 8:  // erase a range
        if (!s.empty()) {
          const std::size_t from = pick(s.size());
          s.erase(from, pick(s.size() - from + 1));
        }
        break;
      default:  // random printable bytes
        for (int k = 0, n = static_cast<int>(pick(16)); k < n; ++k)
          s.insert(s.begin() + static_cast<long>(pick(s.size() + 1)),
                   static_cast<char>(32 + rng() % 95));
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t inputs = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
  // Run from l5xtool/ (CTest's working folder) or with ZV7_L5X_DIR set.
  fs::path folder = std::getenv("ZV7_L5X_DIR") ? fs::path(std::getenv("ZV7_L5X_DIR")) : fs::path(".");
  std::vector<std::string> seeds;
  for (const auto& entry : fs::directory_iterator(folder / "testdata" / "slotlists"))
    seeds.push_back(ReadFile(entry.path()));
  seeds.push_back(ReadFile(folder / "testdata" / "xml" / "ZV7PL5X" / "devices.csv"));
  if (seeds.size() < 2) {
    std::fprintf(stderr, "no fixtures found below %s\n", folder.c_str());
    return 2;
  }

  std::mt19937 rng(20260526u);
  const fs::path work = fs::temp_directory_path() / ("zv7l5x-fuzz-" + std::to_string(::getpid()));
  fs::create_directories(work / "xml");
  fs::copy(folder / "testdata" / "xml" / "ZV7PL5X", work / "xml",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);

  for (std::size_t i = 0; i < inputs; ++i) {
    const std::string input = Mutate(seeds[rng() % seeds.size()], rng, seeds);

    const SlotListParse s = ParseSlotList(input, "s.csv");
    Check(s.records.size() + s.emptySlots.size() <= kSlots, "more than 16 slot lines", i);
    for (const SlotRecord& r : s.records) Check(r.slot >= 1 && r.slot <= kSlots, "slot range", i);
    for (auto e : s.emptySlots) Check(e >= 1 && e <= kSlots, "empty slot range", i);
    if (s.problem != TextProblem::None) Check(s.records.empty(), "records despite a problem", i);

    const CatalogueParse c = ParseCatalogue(input, "d.csv");
    Check(c.entries.size() <= kCatalogueEntries, "more than 99 entries", i);
    for (const CatalogueEntry& e : c.entries) {
      Check(!e.code.empty() && e.code.find_first_of(" \t\r\n") == std::string::npos, "code", i);
      Check(!e.description.empty() && e.description.find(';') == std::string::npos, "text", i);
    }

    if (i % 500 == 0) {
      // The whole run on the input as slot list and, every other time, as
      // catalogue: it must end with 0 or 1 and never crash.
      std::ofstream(work / "ZV7_DTM.CSV", std::ios::binary) << input;
      if (i % 1000 == 0) std::ofstream(work / "xml" / "devices.csv", std::ios::binary) << input;
      else fs::copy_file(folder / "testdata" / "xml" / "ZV7PL5X" / "devices.csv",
                         work / "xml" / "devices.csv", fs::copy_options::overwrite_existing);
      std::string console;
      const int code = Run(NewerGeneration(), {"/D", "/L"}, work,
                           [&](std::string_view t) { console.append(t); });
      Check(code == 0 || code == 1, "exit code", i);
    }
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  std::printf("l5xtool_csv_fuzz: %zu inputs, %d failures\n", inputs, failures);
  return failures == 0 ? 0 : 1;
}
