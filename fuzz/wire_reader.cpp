// The local server's message reader on any bytes a peer may send: reads of
// every kind, in an order the input itself chooses, never read past the
// message nor allocate for lengths it cannot hold; a value or text that
// reads, written back, reads again as the same and writes the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "platform/com/CWireReader.h"
#include "platform/com/CWireWriter.h"

using zv7::com::CWireReader;
using zv7::com::CWireWriter;

namespace {

// Reads one value as the body of its own message and checks that writing
// it back gives the same bytes and reads again.
void RoundTripVariant(const std::uint8_t* data, std::size_t size)
{
    CWireReader in(data, size);
    VARIANT value;
    VariantInit(&value);
    if (in.ReadVariant(&value)) {
        CWireWriter out;
        if (SUCCEEDED(out.WriteVariant(value))) {
            CWireReader again(out.Bytes().data(), out.Bytes().size());
            VARIANT second;
            VariantInit(&second);
            ZV7_FUZZ_CHECK(again.ReadVariant(&second) && again.AtEnd());
            CWireWriter twice;
            ZV7_FUZZ_CHECK(SUCCEEDED(twice.WriteVariant(second)) && twice.Bytes() == out.Bytes());
            VariantClear(&second);
        }
    }
    VariantClear(&value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RoundTripVariant(data, size);

    CWireReader in(data, size);
    std::uint8_t operation = 0;
    while (in.ReadU8(operation)) {
        const std::size_t before = in.Remaining();
        bool ok = true;
        switch (operation % 14) {
        case 0: {
            std::int16_t v;
            ok = in.ReadI16(v);
            break;
        }
        case 1: {
            std::uint16_t v;
            ok = in.ReadU16(v);
            break;
        }
        case 2: {
            std::int32_t v;
            ok = in.ReadI32(v);
            break;
        }
        case 3: {
            std::uint32_t v;
            ok = in.ReadU32(v);
            break;
        }
        case 4: {
            std::int64_t v;
            ok = in.ReadI64(v);
            break;
        }
        case 5: {
            std::uint64_t v;
            ok = in.ReadU64(v);
            break;
        }
        case 6: {
            float v;
            ok = in.ReadF32(v);
            break;
        }
        case 7: {
            double v;
            ok = in.ReadF64(v);
            break;
        }
        case 8: {
            GUID v;
            ok = in.ReadGuid(v);
            break;
        }
        case 9: {
            BSTR v = nullptr;
            ok = in.ReadBstr(&v);
            if (ok) {
                CWireWriter out;
                out.WriteBstr(v);
                CWireReader again(out.Bytes().data(), out.Bytes().size());
                BSTR second = nullptr;
                ZV7_FUZZ_CHECK(again.ReadBstr(&second) && again.AtEnd());
                ZV7_FUZZ_CHECK((v == nullptr) == (second == nullptr));
                ZV7_FUZZ_CHECK(SysStringLen(v) == SysStringLen(second));
                SysFreeString(second);
            }
            SysFreeString(v);
            break;
        }
        case 10: {
            std::wstring v;
            ok = in.ReadText(v);
            if (ok) {
                CWireWriter out;
                out.WriteText(v);
                CWireReader again(out.Bytes().data(), out.Bytes().size());
                std::wstring second;
                ZV7_FUZZ_CHECK(again.ReadText(second) && again.AtEnd() && second == v);
            }
            break;
        }
        case 11: {
            std::uint8_t buffer[64];
            ok = in.ReadBytes(buffer, operation % sizeof(buffer));
            break;
        }
        default: {
            VARIANT v;
            VariantInit(&v);
            ok = in.ReadVariant(&v);
            ZV7_FUZZ_CHECK(ok || v.vt == VT_EMPTY);
            VariantClear(&v);
            break;
        }
        }
        if (!ok) {
            ZV7_FUZZ_CHECK(!in.Ok() && in.Remaining() == 0);
            break;
        }
        ZV7_FUZZ_CHECK(in.Remaining() <= before);
    }
    return 0;
}
