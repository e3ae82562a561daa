// The hardware database's label texts that the documentation fills with
// slot and channel numbers: whatever the data file holds, only "%i" and
// "%d" take a number, at most as many as there are numbers, and every other
// character of the text comes through as it was.
#include <algorithm>
#include <cstdint>
#include <string>

#include "dtmcore/CDocumentationConverter.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

std::size_t Placeholders(const std::wstring& text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == L'%' && (text[i + 1] == L'i' || text[i + 1] == L'd')) {
            ++count;
            ++i;
        }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring format = zv7fuzz::Latin1(data, size);
    const std::wstring text = CDocumentationConverter::FormatNumbers(format, {16, 7});
    const std::size_t filled = std::min<std::size_t>(Placeholders(format), 2);
    // Each filled placeholder of two characters became one or two digits.
    ZV7_FUZZ_CHECK(text.size() + filled >= format.size());
    ZV7_FUZZ_CHECK(text.size() <= format.size());
    if (filled == 0)
        ZV7_FUZZ_CHECK(text == format);
    // Placeholders past the numbers stay for anyone to see.
    ZV7_FUZZ_CHECK(Placeholders(text) + filled >= Placeholders(format));
    const std::wstring none = CDocumentationConverter::FormatNumbers(format, {});
    ZV7_FUZZ_CHECK(none == format);
    return 0;
}
