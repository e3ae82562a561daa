// The I/O module's persisted data set, as a project file hands it back: a
// stream that loads saves again into one that loads to the same bytes and
// keeps its slot in the station; a stream that does not load leaves a slot
// of the station. (A new data set has no module, so it cannot keep its own
// data aside while a stream's channel records are read.) The catalogue is served in this process, so that every input
// reaches the value collections and process channels behind the texts.
#include <cstdint>
#include <memory>
#include <string>

#include "dtmcore/CDataSetFunctions.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/InProcessCatalogue.h"
#include "grtdtm/CGRTParameter.h"
#include "platform/com/CComPtr.h"
#include "platform/com/Stream.h"

namespace {

std::wstring NameOf(const CGRTParameter& parameter)
{
    CComBSTR name;
    parameter.CDtmParameter::GetName(std::addressof(name));
    return name.m_str ? std::wstring(name.m_str) : std::wstring();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CDataSetFunctions functions;
    CGRTCommunication* communication = nullptr;
    CGRTParameter parameter(&functions, nullptr, zv7fuzz::InProcessCatalogue(), &communication);
    parameter.CDtmParameter::SetName(CComBSTR(L"before"));
    CComPtr<IStream> input;
    ZV7_FUZZ_CHECK(zv7::com::CreateMemoryStream(data, size, &input) == S_OK);
    if (parameter.Load(input) != S_OK) {
        ZV7_FUZZ_CHECK(NameOf(parameter).size() < CGRTParameter::NameUnits);
        ZV7_FUZZ_CHECK(*parameter.GetSlotField() >= 1 && *parameter.GetSlotField() <= CGRTParameter::LastSlot);
        return 0;
    }
    ZV7_FUZZ_CHECK(NameOf(parameter).size() < CGRTParameter::NameUnits);
    ZV7_FUZZ_CHECK(*parameter.GetSlotField() >= 1 && *parameter.GetSlotField() <= CGRTParameter::LastSlot);
    const std::string bytes = zv7fuzz::SavedBytes(parameter);
    CComPtr<IStream> again;
    ZV7_FUZZ_CHECK(zv7::com::CreateMemoryStream(bytes.data(), bytes.size(), &again) == S_OK);
    CGRTParameter reloaded(&functions, nullptr, zv7fuzz::InProcessCatalogue(), &communication);
    ZV7_FUZZ_CHECK(reloaded.Load(again) == S_OK);
    ZV7_FUZZ_CHECK(zv7fuzz::SavedBytes(reloaded) == bytes);
    return 0;
}
