// The FDT document kinds that the document object builds and reads: for
// each the schema that validates it, the prefixes its XPath texts use and
// the empty document a build starts from.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

enum E_FDT_DOCUMENT_KIND : int {
    FDT_KIND_PROFIBUS_DPV1_COMMUNICATION = 0,
    FDT_KIND_HART_COMMUNICATION,
    FDT_KIND_FF_H1_COMMUNICATION,
    FDT_KIND_DTM_INIT,
    FDT_KIND_DTM_INFORMATION,
    FDT_KIND_DTM_PARAMETER,
    FDT_KIND_DTM_ONLINE_COMPARE,
    FDT_KIND_DTM_DEVICE_STATUS,
    FDT_KIND_DTM_PROTOCOLS,
    FDT_KIND_DTM_DOCUMENTATION,
    FDT_KIND_BASIC_CHANNEL_PARAMETER,
    FDT_KIND_DTM_FUNCTIONS,
    FDT_KIND_DTM_FUNCTION_CALL,
    FDT_KIND_DTM_SYSTEM_TAG_LIST,
    FDT_KIND_DTM_TOPOLOGY_SCAN,
    FDT_KIND_DTM_INFO_LIST,
    FDT_KIND_USER_INFORMATION,
    FDT_KIND_DTM_ENVIRONMENT,
    FDT_KIND_CONNECT_RESPONSE,
    FDT_KIND_DTM_SYSTEM_GUI_LABEL,
    FDT_KIND_TYPE_REQUEST,  // with the device-information prefixes
    FDT_KIND_TYPE_REQUEST_SHORT,  // data types and bus types only
    FDT_KIND_USER_MESSAGE,
    FDT_KIND_PROFIBUS_CHANNEL_PARAMETER,
    FDT_KIND_DTM_AUDIT_TRAIL,
    FDT_KIND_PROFIBUS_DEVICE_TYPE_IDENT,
    FDT_KIND_PROFIBUS_SCAN_IDENT,
    FDT_KIND_FF_CHANNEL_PARAMETER,
    // A lone fdt:CommunicationError inside a document of any kind.
    FDT_KIND_DATA_TYPES,
    FDT_KIND_COUNT
};

struct FdtDocumentKind {
    // The schema's name; its file is the name + "Schema.xml" and its
    // namespace "x-schema:" + the file name.
    LPCWSTR schemaName;
    // The prefixes of the kind's XPath texts: def for its own namespace and,
    // nearly always, fdt for the data types.
    LPCWSTR selectionNamespaces;
    // The document a build starts from; null for kinds that are only read.
    LPCWSTR emptyDocument;

    CComBSTR SchemaFileName() const;
    CComBSTR NamespaceURI() const;
};

// The kind's entry; throws std::out_of_range for a number outside the table.
const FdtDocumentKind& GetFdtDocumentKind(E_FDT_DOCUMENT_KIND kind);
