// The database records on the server channel, as a damaged or hostile
// peer may send them: the input's first byte picks the record kind, the
// rest is read as that record. A record that reads, written back, reads
// again and writes the same bytes; a failed read leaves nothing to free.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "hwdb/CBrenkHWDBRecordCodec.h"
#include "hwdb/CBrenkIdlConvert.h"

using zv7::com::CWireReader;
using zv7::com::CWireWriter;

namespace {

template <class Record>
void Release(Record* record)
{
    if constexpr (requires { CBrenkIdlConvert::Free(record); })
        CBrenkIdlConvert::Free(record);
}

template <class Record>
void RoundTrip(const std::uint8_t* data, std::size_t size)
{
    Record first;
    std::memset(&first, 0, sizeof(first));
    CWireReader in(data, size);
    if (!CBrenkHWDBRecordCodec::Read(in, &first))
        return;
    CWireWriter out;
    if (CBrenkHWDBRecordCodec::Write(out, first)) {
        Record second;
        std::memset(&second, 0, sizeof(second));
        CWireReader again(out.Bytes().data(), out.Bytes().size());
        ZV7_FUZZ_CHECK(CBrenkHWDBRecordCodec::Read(again, &second) && again.AtEnd());
        CWireWriter twice;
        ZV7_FUZZ_CHECK(CBrenkHWDBRecordCodec::Write(twice, second) && twice.Bytes() == out.Bytes());
        Release(&second);
    }
    Release(&first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t* body = data + 1;
    const std::size_t length = size - 1;
    switch (data[0] % 7) {
    case 0: RoundTrip<PQ_IF_ZV7ModulInfo>(body, length); break;
    case 1: RoundTrip<PQ_IF_ZV7ConfigInfo>(body, length); break;
    case 2: RoundTrip<T__IFZV7_CONFIG_BMCP_MODULE>(body, length); break;
    case 3: RoundTrip<PQ__IF_ZV7Choice>(body, length); break;
    case 4: RoundTrip<PQ__IF_ZV7OperationMode>(body, length); break;
    case 5: RoundTrip<PQ__IF_ZV7DBVersion>(body, length); break;
    default: RoundTrip<PQ_IF_ZV7_VALUE>(body, length); break;
    }
    return 0;
}
