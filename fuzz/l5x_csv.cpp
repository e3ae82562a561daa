// The import tool's two CSV readers, the slot list and the module
// catalogue: every input goes to both, and what they accept stays within
// their limits (16 slots, 99 catalogue entries, codes without blanks,
// descriptions without the separator); a reader that finds a problem
// hands on no records.
#include <cstdint>

#include "fuzz/support/FuzzSupport.h"
#include "l5xtool/CsvReaders.h"
#include "l5xtool/Tables.h"

using namespace zv7::l5x;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = zv7fuzz::Text(data, size);

    const SlotListParse slots = ParseSlotList(input, "s.csv");
    ZV7_FUZZ_CHECK(slots.records.size() + slots.emptySlots.size() <= kSlots);
    for (const SlotRecord& r : slots.records)
        ZV7_FUZZ_CHECK(r.slot >= 1 && r.slot <= kSlots);
    for (auto e : slots.emptySlots)
        ZV7_FUZZ_CHECK(e >= 1 && e <= kSlots);
    if (slots.problem != TextProblem::None)
        ZV7_FUZZ_CHECK(slots.records.empty() && slots.emptySlots.empty());

    const CatalogueParse catalogue = ParseCatalogue(input, "d.csv");
    ZV7_FUZZ_CHECK(catalogue.entries.size() <= kCatalogueEntries);
    for (const CatalogueEntry& e : catalogue.entries) {
        ZV7_FUZZ_CHECK(!e.code.empty() && e.code.find_first_of(" \t\r\n") == std::string::npos);
        ZV7_FUZZ_CHECK(!e.description.empty() && e.description.find(';') == std::string::npos);
    }
    return 0;
}
