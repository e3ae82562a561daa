// The database server's stub, as a client's message reaches it: the
// input's first byte picks the method, the rest are its arguments. The
// bundled catalogue answers; arguments that do not read are refused with
// the channel's error and no answer is written.
#include <cstdint>

#include "fuzz/support/FuzzSupport.h"
#include "hwdb/CBrenkHWDBStub.h"
#include "hwdb/CCBrenkHWDB.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"

using zv7::com::CWireReader;
using zv7::com::CWireWriter;

namespace {

ICBrenkHWDB* Database()
{
    static ICBrenkHWDB* database = [] {
        ICBrenkHWDB* db = nullptr;
        if (CCBrenkHWDB::CreateObject(nullptr, IID_ICBrenkHWDB, reinterpret_cast<void**>(&db)) != S_OK ||
            db->setXMLSchemaPath(CComBSTR((zv7fuzz::SourcePath("hwdb/catalogue") / "").wstring())) != S_OK)
            zv7fuzz::Fail("the bundled catalogue does not open", __FILE__, __LINE__);
        return db;
    }();
    return database;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    ICBrenkHWDB* database = Database();
    // Choosing another folder is the one call that changes the object.
    const ULONG method = DISPID_HWDB_TEST + data[0] % (DISPID_HWDB_GETTEXT + 2);
    if (method == DISPID_HWDB_SETXMLSCHEMAPATH)
        return 0;
    CWireReader in(data + 1, size - 1);
    CWireWriter out;
    const HRESULT result = CBrenkHWDBStub::Invoke(database, method, in, out);
    if (result == RPC_E_INVALID_DATA || result == E_NOTIMPL)
        ZV7_FUZZ_CHECK(out.Bytes().empty());
    return 0;
}
