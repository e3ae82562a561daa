// A second client process of the database server tests:
//   <folder> <file> <text id>: names the database folder, asks Test and one
//     text and writes "<setXMLSchemaPath result> <Test value> <text>";
//   <folder> <file> <text id> loop: writes the file, then asks for the text
//     without end (the test kills it in the middle of a call).
#include "hwdb/CBrenkHWDBInterfaceProxy.h"
#include "hwdb/ICBrenkHWDB.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Utf8.h"

#include <cstdlib>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CBrenkHWDBInterfaceProxy::RegisterMarshaller();
    int code = 3;
    {
        CComPtr<ICBrenkHWDB> db;
        if (SUCCEEDED(CoCreateInstance(CLSID_CBrenkHWDB, nullptr, CLSCTX_LOCAL_SERVER, IID_ICBrenkHWDB,
                                       reinterpret_cast<void**>(&db)))) {
            CComBSTR folder(zv7::com::Utf8ToWide(argv[1]));
            const HRESULT hr = db->setXMLSchemaPath(folder);
            INT value = -1;
            db->Test(&value);
            BSTR text = nullptr;
            db->getText(std::atoi(argv[3]), E_IF_BRENK_LANGUAGE_INDEX_ENGLISH, &text);
            std::ofstream(argv[2]) << hr << ' ' << value << ' '
                                   << zv7::com::WideToUtf8(text ? std::wstring(text, SysStringLen(text)) : L"");
            SysFreeString(text);
            code = 0;
            while (argc > 4) {
                text = nullptr;
                db->getText(std::atoi(argv[3]), E_IF_BRENK_LANGUAGE_INDEX_ENGLISH, &text);
                SysFreeString(text);
            }
        }
    }
    CoUninitialize();
    return code;
}
