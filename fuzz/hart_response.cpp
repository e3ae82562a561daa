// An I/O module's HART answer as the central module reads it from the
// station: whatever the text, exactly one of the module-state tests holds,
// a reply's data never reaches past the answer, and the HART request's
// verdict on it is one of its four next steps.
#include <cstdint>
#include <string>

#include "common/helperclass/CBSTRConverter.h"
#include "dtmcore/CHartRequest.h"
#include "dtmcore/HartResponse_GRT.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CComBSTR text(zv7fuzz::Latin1(data, size));
    HartResponse_GRT response(text);

    const int holding =
        int(response.IsBusy()) + int(response.IsError()) + int(response.HasReply()) + int(response.IsIdle());
    ZV7_FUZZ_CHECK(holding == 1);

    const CComBSTR dataText = response.GetDataText();
    ZV7_FUZZ_CHECK(dataText.Length() == 2u * response.GetDataLength());
    if (response.GetDataLength() > 0) {
        // Only a reply with its frame carries data, all of it inside the answer.
        ZV7_FUZZ_CHECK(response.GetModuleState() == HartResponse_GRT::StateReply);
        ZV7_FUZZ_CHECK(response.GetDataLength() + 2u == response.GetByteCount());
        ZV7_FUZZ_CHECK(2u * response.GetDataLength() < text.Length());
        BYTE bytes[CBSTRConverter::ParseBufferSize];
        ZV7_FUZZ_CHECK(CBSTRConverter().ParseByteArray(dataText, bytes));
    }

    CHartRequest request(nullptr, nullptr, CGUID(), 1, 0x50, 0x51, CComBSTR(L"00"), CGUID());
    const int next = request.Evaluate(response);
    ZV7_FUZZ_CHECK(next >= CHartRequest::STATE_READ_SENT && next <= CHartRequest::STATE_MODULE_IDLE);
    ZV7_FUZZ_CHECK((next == CHartRequest::STATE_FAILED) == response.IsError());
    return 0;
}
