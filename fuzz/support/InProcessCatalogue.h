// The bundled catalogue's server object registered in this process, for
// fuzz targets whose input reaches a data set's value collections, and the
// bytes a data set saves.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "dtmcore/CBrenkHWDBProxy.h"
#include "fuzz/support/FuzzSupport.h"
#include "hwdb/CBrenkHWDBClassFactory.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Stream.h"

namespace zv7fuzz {

inline std::shared_ptr<CBrenkHWDBProxy> InProcessCatalogue()
{
    static const std::shared_ptr<CBrenkHWDBProxy> database = [] {
        const std::filesystem::path runtime = ScratchFolder() / "runtime";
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
        const std::wstring folder = (SourcePath("hwdb/catalogue") / "").wstring();
        ZV7_FUZZ_CHECK(proxy->setXMLSchemaPath(CComBSTR(folder.c_str())));
        return proxy;
    }();
    return database;
}

// What the data set writes into a fresh stream; a refused save fails the run.
template <class DataSet>
std::string SavedBytes(DataSet& dataSet)
{
    CComPtr<IStream> saved;
    ZV7_FUZZ_CHECK(CreateStreamOnHGlobal(nullptr, TRUE, &saved) == S_OK);
    ZV7_FUZZ_CHECK(dataSet.Save(saved, true) == S_OK);
    std::string bytes;
    ZV7_FUZZ_CHECK(zv7::com::GetMemoryStreamBytes(saved, bytes));
    return bytes;
}

}  // namespace zv7fuzz
