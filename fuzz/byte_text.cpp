// Byte texts of telegrams, HART frames and record data in FDT documents,
// and the error-code texts of communication answers: a byte text that
// parses writes back to a text that parses to the same bytes; a text that
// does not parse hands on no bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/helperclass/CBSTRConverter.h"
#include "common/xmlhelperclass/HexTextToNumber.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CComBSTR text(zv7fuzz::Latin1(data, size));
    const CBSTRConverter converter;

    BYTE buffer[CBSTRConverter::ParseBufferSize];
    std::memset(buffer, 0xAA, sizeof(buffer));
    const bool parsed = converter.ParseByteArray(text, buffer);
    const BYTE count = buffer[CBSTRConverter::MaxBytes];
    ZV7_FUZZ_CHECK(parsed == (count > 0));
    ZV7_FUZZ_CHECK(count <= CBSTRConverter::MaxBytes);

    BYTE bytes[CBSTRConverter::MaxBytes];
    BYTE capacity = sizeof(bytes);
    const bool read = converter.BSTRToByteArray(text, bytes, capacity);
    ZV7_FUZZ_CHECK(read == parsed);
    if (parsed) {
        ZV7_FUZZ_CHECK(capacity == count);
        ZV7_FUZZ_CHECK(std::memcmp(bytes, buffer, count) == 0);

        // Written back: two digits per byte, and read again, the same bytes.
        const CComBSTR written = converter.BytesToHexText(buffer, count);
        ZV7_FUZZ_CHECK(written.Length() == 2u * count);
        BYTE again[CBSTRConverter::ParseBufferSize];
        ZV7_FUZZ_CHECK(converter.ParseByteArray(written, again));
        ZV7_FUZZ_CHECK(again[CBSTRConverter::MaxBytes] == count && std::memcmp(again, buffer, count) == 0);
    }

    // The error-code texts: at most four bytes' worth, never past the text.
    const std::wstring code(zv7fuzz::Latin1(data, size));
    const ULONG number = HexTextToNumber(code.c_str());
    (void)number;
    return 0;
}
