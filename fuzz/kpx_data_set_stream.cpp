// The central module's persisted data set, as a project file hands it back:
// a stream that loads saves again into one that loads to the same own data,
// and a stream that does not load leaves the data set's name as it was. The
// catalogue is served in this process, so that every input reaches the
// value collections and the change id behind the texts.
#include <cstdint>
#include <memory>
#include <string>

#include "dtmcore/CDataSetFunctions.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/InProcessCatalogue.h"
#include "kpxdtm/CKPXParameter.h"
#include "platform/com/CComPtr.h"
#include "platform/com/Stream.h"

namespace {

std::wstring NameOf(const CKPXParameter& parameter)
{
    CComBSTR name;
    parameter.GetName(std::addressof(name));
    return name.m_str ? std::wstring(name.m_str) : std::wstring();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CDataSetFunctions functions;
    CKPXParameter parameter(&functions, nullptr, zv7fuzz::InProcessCatalogue());
    parameter.SetName(CComBSTR(L"before"));
    CComPtr<IStream> input;
    ZV7_FUZZ_CHECK(zv7::com::CreateMemoryStream(data, size, &input) == S_OK);
    if (parameter.Load(input) != S_OK) {
        ZV7_FUZZ_CHECK(NameOf(parameter) == L"before");
        return 0;
    }
    ZV7_FUZZ_CHECK(NameOf(parameter).size() < CKPXParameter::NameUnits);
    const std::string bytes = zv7fuzz::SavedBytes(parameter);
    CComPtr<IStream> again;
    ZV7_FUZZ_CHECK(zv7::com::CreateMemoryStream(bytes.data(), bytes.size(), &again) == S_OK);
    CKPXParameter reloaded(&functions, nullptr, zv7fuzz::InProcessCatalogue());
    ZV7_FUZZ_CHECK(reloaded.Load(again) == S_OK);
    ZV7_FUZZ_CHECK(zv7fuzz::SavedBytes(reloaded) == bytes);
    return 0;
}
