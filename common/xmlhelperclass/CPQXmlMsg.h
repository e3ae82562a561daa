// Base of the XML message classes (the FDT document object and the typed
// store of the hardware database): owns the folder that holds the schema
// files and forms the paths of the schemas in it.
#pragma once

#include "platform/com/CComBSTR.h"

class CPQXmlMsg {
public:
    // Path separator of the folders the message classes are given and form.
    static constexpr wchar_t PathSeparator = L'/';

    // Throws ERR_INSTALL_PATH (E_ERROR 35) for an empty folder text and for a
    // folder that does not exist. The folder keeps exactly one closing
    // separator; backslashes of a folder written the Windows way are taken
    // as separators.
    explicit CPQXmlMsg(CComBSTR schemaFolder);
    virtual ~CPQXmlMsg();

    CPQXmlMsg(const CPQXmlMsg&) = delete;
    CPQXmlMsg& operator=(const CPQXmlMsg&) = delete;

    // The folder followed by the file name.
    CComBSTR GetSchemaFilePath(CComBSTR fileName) const;
    // The folder, the sub-folder (which carries its own closing separator)
    // and the file name. Note the order of the arguments: file name first.
    CComBSTR GetSubfolderSchemaFilePath(CComBSTR fileName, CComBSTR subFolder) const;

protected:
    CComBSTR m_schemaFolder;
};
