// Validates the documents the frame receives and builds against the schema
// folder: the root element's namespace "x-schema:NAME.xml" names the schema
// file NAME.xml in that folder (sub-folders are not searched for it).
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/xml/CXmlSchemaCache.h"

namespace zv7::frame {

class CDocumentChecker {
public:
    // folder: the schema folder with its trailing separator.
    explicit CDocumentChecker(std::wstring folder);

    // Empty when the text is a valid document of a schema of the folder;
    // otherwise why not.
    std::string Check(const std::wstring& text) const;

private:
    std::wstring m_folder;
    mutable std::mutex m_lock;  // schema caches are used by one thread at a time
    mutable std::map<std::wstring, CXmlSchemaCache> m_caches;
};

}  // namespace zv7::frame
