// What the tests of the DP-V1 document road share: the document object over
// the frame's schemas, DP-V1 communication documents written as literal
// bodies, and texts narrowed for comparison.
#pragma once

#include "common/xmlhelperclass/FDTXMLMsg.h"

#include <string>

namespace dpv1_test {

inline std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

inline FDTXMLMsg& Documents()
{
    static FDTXMLMsg documents(CComBSTR((std::string(ZV7_SOURCE_ROOT) + "/frame/schemas/").c_str()));
    return documents;
}

// A DP-V1 communication document around the given elements.
inline CComBSTR Document(const std::wstring& body)
{
    return CComBSTR((L"<FDT xmlns='x-schema:FDTProfibusDPV1CommunicationSchema.xml' "
                     L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>" +
                     body + L"</FDT>")
                        .c_str());
}

}  // namespace dpv1_test
