// The class registry's file, as a damaged or hand-edited one may be: the
// registry reads it or refuses it, never crashes; a tree that reads is
// written back and reads again as the same tree.
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "fuzz/support/FuzzSupport.h"
#include "platform/com/Registry.h"

using zv7::com::CRegistry;
using zv7::com::RegistryKey;

namespace {

bool Same(const RegistryKey& a, const RegistryKey& b)
{
    if (a.values.size() != b.values.size() || a.subkeys.size() != b.subkeys.size())
        return false;
    for (auto i = a.values.begin(), j = b.values.begin(); i != a.values.end(); ++i, ++j)
        if (i->first != j->first || i->second != j->second)
            return false;
    for (auto i = a.subkeys.begin(), j = b.subkeys.begin(); i != a.subkeys.end(); ++i, ++j)
        if (i->first != j->first || !Same(i->second, j->second))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder = [] {
        const std::filesystem::path f = zv7fuzz::ScratchFolder() / "registry";
        std::filesystem::create_directories(f);
        ::setenv("ZV7_REGISTRY", f.c_str(), 1);
        return f;
    }();
    std::ofstream(folder / "classes.reg", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    RegistryKey first;
    if (FAILED(CRegistry::Read(first)))
        return 0;
    ZV7_FUZZ_CHECK(SUCCEEDED(CRegistry::Change([](RegistryKey&) { return true; })));
    RegistryKey again;
    ZV7_FUZZ_CHECK(SUCCEEDED(CRegistry::Read(again)));
    ZV7_FUZZ_CHECK(Same(first, again));
    return 0;
}
