// The file name of the terminal connection drawing of the central module
// configured in the data set: the drawings lie beside the DTM library,
// named after the module's type number ("1234/56" -> "Conn1234-56.emf").
// The terminal page shows it and the documentation includes it.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

class CBrenkHWDBProxy;
class CLanguageResources;

class CZV7ModulConnection {
public:
    static constexpr const wchar_t* FilePrefix = L"\\Conn";
    static constexpr const wchar_t* FileExtension = L".emf";

    // moduleId: the data set's configured central module, read at every
    // call. None is owned.
    CZV7ModulConnection(CBrenkHWDBProxy* database, const LONG* moduleId, CLanguageResources* language);
    virtual ~CZV7ModulConnection();
    CZV7ModulConnection(const CZV7ModulConnection&) = delete;
    CZV7ModulConnection& operator=(const CZV7ModulConnection&) = delete;

    // True with the file name (whether the file exists is not asked);
    // false with the text as it was for a module the database does not
    // know, or a type number that would lead out of the library's folder.
    bool GetConnectionPicturePath(CComBSTR* path);

private:
    CBrenkHWDBProxy* m_database;
    const LONG* m_moduleId;
    CLanguageResources* m_language;
};
