// The hardware database as the values' tests meet it: the real server
// program in a private registry and runtime folder, serving the bundled
// catalogue or a fixture folder, and the DTMs' client to it.
#pragma once

#include "dtmcore/CBrenkHWDBProxy.h"
#include "hwdb/CExeModule.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

class CatalogueServer {
public:
    static std::string BundledCatalogue() { return ZV7_HWDB_CATALOGUE_DIR; }

    // folder: the catalogue the server reads (the first client's folder holds).
    explicit CatalogueServer(const std::string& folder = BundledCatalogue())
    {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        EXPECT_EQ(LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({ZV7_BRENKHWDB_PATH, "-RegServer"})), 0);
        proxy = std::make_unique<CBrenkHWDBProxy>();
        EXPECT_TRUE(proxy->IsConnected());
        EXPECT_TRUE(proxy->setXMLSchemaPath(CComBSTR(zv7::com::Utf8ToWide(folder).c_str())));
    }
    ~CatalogueServer()
    {
        proxy.reset();
        CoUninitialize();
        ::unsetenv(CExeModule::IdleTimeoutVariable);
    }
    CatalogueServer(const CatalogueServer&) = delete;
    CatalogueServer& operator=(const CatalogueServer&) = delete;

    // Declared first: the registry and runtime folder outlive the client.
    LocalServerSandbox sandbox{{CLSID_CBrenkHWDB}};
    std::unique_ptr<CBrenkHWDBProxy> proxy;
};
