// The central module's signal-list import: any file's bytes, as 8-bit or
// UTF-16 text, in both address modes. Every entry taken lies in a slot
// 1..16, and what an export writes of the entries taken reads back whole.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "kpxdtm/CKPXCSVImportExport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = zv7fuzz::Text(data, size);
    for (LONG mode : {CKPXCSVImportExport::AddressProfibus, CKPXCSVImportExport::AddressEthernet}) {
        CKPXCSVImportExport csv(L"", L'.');
        std::vector<std::wstring> rejected;
        csv.ReadSignalList(input, mode, &rejected);
        ULONG taken = 0;
        for (ULONG slot = 1; slot <= CKPXCSVImportExport::SlotCount; ++slot) {
            T_SIGNAL_LIST_ENTRY entry;
            for (ULONG index = 0; csv.GetEntry(slot, index, &entry); ++index) {
                ZV7_FUZZ_CHECK((static_cast<ULONG>(entry.module) & 0xFF) == slot);
                ++taken;
            }
        }
        ZV7_FUZZ_CHECK(csv.GetEntryCount(0) == 0 && csv.GetEntryCount(17) == 0);
        if (mode != CKPXCSVImportExport::AddressEthernet)
            continue;
        // On Ethernet every address byte is written as it was read.
        const std::string exported = csv.ExportText(mode);
        CKPXCSVImportExport again(L"", L'.');
        std::vector<std::wstring> lost;
        again.ReadSignalList(exported, mode, &lost);
        ULONG back = 0;
        for (ULONG slot = 1; slot <= CKPXCSVImportExport::SlotCount; ++slot)
            back += again.GetEntryCount(slot);
        ZV7_FUZZ_CHECK(lost.empty());
        ZV7_FUZZ_CHECK(back == taken);
    }
    return 0;
}
