// The central module's persisted data set, as a project file hands it back:
// a stream that loads saves again into one that loads to the same own data,
// and a stream that does not load leaves the data set's name as it was. The
// catalogue is served in this process, so that every input reaches the
// value collections and the change id behind the texts.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDataSetFunctions.h"
#include "fuzz/support/FuzzSupport.h"
#include "hwdb/CBrenkHWDBClassFactory.h"
#include "kpxdtm/CKPXParameter.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Stream.h"

namespace {

std::wstring NameOf(const CKPXParameter& parameter)
{
    CComBSTR name;
    parameter.GetName(std::addressof(name));
    return name.m_str ? std::wstring(name.m_str) : std::wstring();
}

std::string Saved(CKPXParameter& parameter)
{
    CComPtr<IStream> saved;
    ZV7_FUZZ_CHECK(CreateStreamOnHGlobal(nullptr, TRUE, &saved) == S_OK);
    ZV7_FUZZ_CHECK(parameter.Save(saved, true) == S_OK);
    std::string bytes;
    ZV7_FUZZ_CHECK(zv7::com::GetMemoryStreamBytes(saved, bytes));
    return bytes;
}

// The bundled catalogue's server object registered in this process.
std::shared_ptr<CBrenkHWDBProxy> Catalogue()
{
    static const std::shared_ptr<CBrenkHWDBProxy> database = [] {
        const std::filesystem::path runtime = zv7fuzz::ScratchFolder() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("ZV7_RUNTIME_DIR", runtime.c_str(), 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CComPtr<IClassFactory> factory;
        factory.Attach(new CBrenkHWDBClassFactory());
        factory->AddRef();
        DWORD cookie = 0;
        ZV7_FUZZ_CHECK(
            CoRegisterClassObject(CLSID_CBrenkHWDB, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie) == S_OK);
        auto proxy = std::make_shared<CBrenkHWDBProxy>();
        const std::wstring folder = (zv7fuzz::SourcePath("hwdb/catalogue") / "").wstring();
        ZV7_FUZZ_CHECK(proxy->setXMLSchemaPath(CComBSTR(folder.c_str())));
        return proxy;
    }();
    return database;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CDataSetFunctions functions;
    CKPXParameter parameter(&functions, nullptr, Catalogue());
    parameter.SetName(CComBSTR(L"before"));
    CComPtr<IStream> input;
    ZV7_FUZZ_CHECK(zv7::com::CreateMemoryStream(data, size, &input) == S_OK);
    if (parameter.Load(input) != S_OK) {
        ZV7_FUZZ_CHECK(NameOf(parameter) == L"before");
        return 0;
    }
    ZV7_FUZZ_CHECK(NameOf(parameter).size() < CKPXParameter::NameUnits);
    const std::string bytes = Saved(parameter);
    CComPtr<IStream> again;
    ZV7_FUZZ_CHECK(zv7::com::CreateMemoryStream(bytes.data(), bytes.size(), &again) == S_OK);
    CKPXParameter reloaded(&functions, nullptr, Catalogue());
    ZV7_FUZZ_CHECK(reloaded.Load(again) == S_OK);
    ZV7_FUZZ_CHECK(Saved(reloaded) == bytes);
    return 0;
}
