// Runs a fuzz target without libFuzzer, bounded, as one test: every seed
// file of the folders (or files) named on the command line, then a fixed
// number of mutations of them drawn from a fixed seed, so that a failure
// repeats on every run. An input that crashes the target or fails one of
// its checks is written to the file "<program>.input" of the working folder
// (the build folder under CTest), to replay:
//
//   fuzz_<name> [-runs=N] [-seed=N] [-max_len=N] <folder or file>...
//
// A file named alone with -runs=0 replays just that input (a finding of
// libFuzzer, too).
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Values that sit on the edges of lengths and counts.
constexpr std::uint64_t Edges[] = {0,      1,      0x7F,    0x80,       0xFF,       0x100,      0x7FFF,
                                   0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF};

class Mutator {
public:
    Mutator(unsigned int seed, std::size_t maxLength) : m_random(seed), m_maxLength(maxLength) { }

    std::size_t Below(std::size_t limit) { return limit == 0 ? 0 : m_random() % limit; }

    Bytes Mutate(const std::vector<Bytes>& seeds)
    {
        Bytes bytes = seeds[Below(seeds.size())];
        for (std::size_t changes = 1 + Below(4); changes > 0; --changes)
            Change(bytes, seeds);
        if (bytes.size() > m_maxLength)
            bytes.resize(m_maxLength);
        return bytes;
    }

private:
    void Change(Bytes& bytes, const std::vector<Bytes>& seeds)
    {
        switch (Below(10)) {
        case 0:  // one byte to any value
            if (!bytes.empty())
                bytes[Below(bytes.size())] = static_cast<std::uint8_t>(m_random());
            break;
        case 1:  // one bit
            if (!bytes.empty())
                bytes[Below(bytes.size())] ^= static_cast<std::uint8_t>(1u << Below(8));
            break;
        case 2:  // cut short
            bytes.resize(Below(bytes.size() + 1));
            break;
        case 3:  // a range gone
            if (!bytes.empty()) {
                const std::size_t from = Below(bytes.size());
                bytes.erase(bytes.begin() + static_cast<long>(from),
                            bytes.begin() + static_cast<long>(from + Below(bytes.size() - from + 1)));
            }
            break;
        case 4:  // random bytes put in
            for (std::size_t n = 1 + Below(16); n > 0; --n)
                bytes.insert(bytes.begin() + static_cast<long>(Below(bytes.size() + 1)),
                             static_cast<std::uint8_t>(m_random()));
            break;
        case 5:  // a piece of another seed put in
        {
            const Bytes& other = seeds[Below(seeds.size())];
            const std::size_t from = Below(other.size() + 1);
            const std::size_t length = Below(other.size() - from + 1);
            bytes.insert(bytes.begin() + static_cast<long>(Below(bytes.size() + 1)),
                         other.begin() + static_cast<long>(from), other.begin() + static_cast<long>(from + length));
            break;
        }
        case 6:  // a piece repeated
            if (!bytes.empty()) {
                const std::size_t from = Below(bytes.size());
                const Bytes piece(bytes.begin() + static_cast<long>(from),
                                  bytes.begin() + static_cast<long>(from + std::min<std::size_t>(1 + Below(32),
                                                                                                 bytes.size() - from)));
                const std::size_t at = Below(bytes.size() + 1);
                for (std::size_t n = 1 + Below(64); n > 0; --n)
                    bytes.insert(bytes.begin() + static_cast<long>(at), piece.begin(), piece.end());
            }
            break;
        case 7:  // an edge value written over, in either byte order
            if (!bytes.empty()) {
                const std::uint64_t value = Edges[Below(std::size(Edges))];
                const std::size_t width = std::size_t{1} << Below(4);
                const std::size_t at = Below(bytes.size());
                const bool big = Below(2) == 0;
                for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i)
                    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (big ? width - 1 - i : i)));
            }
            break;
        case 8:  // a number as text
        {
            const std::string text =
                std::to_string(static_cast<std::int64_t>(Edges[Below(std::size(Edges))]) * (Below(2) == 0 ? 1 : -1));
            bytes.insert(bytes.begin() + static_cast<long>(Below(bytes.size() + 1)), text.begin(), text.end());
            break;
        }
        default:  // two bytes swapped
            if (bytes.size() > 1)
                std::swap(bytes[Below(bytes.size())], bytes[Below(bytes.size())]);
            break;
        }
    }

    std::mt19937 m_random;
    std::size_t m_maxLength;
};

// The input running now, written out only when the target dies on it.
const Bytes* g_current = nullptr;
std::string g_keptFile;

extern "C" void KeepOnCrash(int signal)
{
    if (g_current != nullptr) {
        if (std::FILE* out = std::fopen(g_keptFile.c_str(), "wb")) {
            std::fwrite(g_current->data(), 1, g_current->size(), out);
            std::fclose(out);
        }
        std::fprintf(stderr, "the failing input is kept in %s\n", g_keptFile.c_str());
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void Run(const Bytes& input)
{
    g_current = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    g_current = nullptr;
}

bool Option(const char* argument, const char* name, unsigned long& value)
{
    const std::size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0)
        return false;
    value = std::strtoul(argument + length, nullptr, 10);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    unsigned long runs = 2000;
    unsigned long seed = 20261217;
    unsigned long maxLength = 64 * 1024;
    std::vector<fs::path> sources;
    for (int i = 1; i < argc; ++i) {
        if (Option(argv[i], "-runs=", runs) || Option(argv[i], "-seed=", seed) ||
            Option(argv[i], "-max_len=", maxLength))
            continue;
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            return 2;
        }
        sources.emplace_back(argv[i]);
    }

    std::vector<fs::path> files;
    for (const fs::path& source : sources) {
        if (fs::is_directory(source)) {
            for (const auto& entry : fs::recursive_directory_iterator(source))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else if (fs::is_regular_file(source)) {
            files.push_back(source);
        } else {
            std::fprintf(stderr, "%s: no such seed file or folder: %s\n", argv[0], source.c_str());
            return 2;
        }
    }
    // Directory order differs between machines; the mutations must not.
    std::sort(files.begin(), files.end());

    g_keptFile = fs::path(argv[0]).filename().string() + ".input";
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, KeepOnCrash);
    std::vector<Bytes> seeds;
    for (const fs::path& file : files) {
        seeds.push_back(ReadFile(file));
        Run(seeds.back());
    }
    if (seeds.empty())
        seeds.emplace_back();

    Mutator mutator(static_cast<unsigned int>(seed), maxLength);
    for (unsigned long run = 0; run < runs; ++run) {
        Run(mutator.Mutate(seeds));
    }
    std::printf("%s: %zu seeds and %lu mutations, no failure\n", fs::path(argv[0]).filename().c_str(), files.size(),
                runs);
    return 0;
}
