// XML documents as the DTMs and the frame exchange them: any bytes are
// loaded, once plainly and once validated against the FDT communication
// schemas; a document that loads serialises, and its serialised text loads
// again to the same text.
#include <cstdint>
#include <string>

#include "fuzz/support/FuzzSupport.h"
#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlSchemaCache.h"

namespace {

const CXmlSchemaCache& Schemas()
{
    static const CXmlSchemaCache cache = [] {
        CXmlSchemaCache c = CXmlSchemaCache::create();
        for (const char* name :
             {"FDTDataTypesSchema.xml", "FDTProfibusDPV1CommunicationSchema.xml", "FDTHARTCommunicationSchema.xml"}) {
            const std::wstring path = (zv7fuzz::SourcePath("frame/schemas") / name).wstring();
            const std::wstring space = L"x-schema:" + std::wstring(name, name + std::char_traits<char>::length(name));
            std::wstring error;
            if (FAILED(c.add(space.c_str(), path.c_str(), &error)))
                zv7fuzz::Fail("the FDT schemas do not load", __FILE__, __LINE__);
        }
        return c;
    }();
    return cache;
}

void CheckWritesBack(const CXmlDocument& document)
{
    const std::wstring text = document.xml();
    CXmlDocument again = CXmlDocument::create();
    ZV7_FUZZ_CHECK(again.loadXML(text.c_str()));
    ZV7_FUZZ_CHECK(again.xml() == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = zv7fuzz::Text(data, size);

    CXmlDocument plain = CXmlDocument::create();
    if (plain.loadXMLUtf8(text))
        CheckWritesBack(plain);

    CXmlDocument validated = CXmlDocument::create();
    validated.setSchemas(Schemas());
    validated.setValidateOnParse(true);
    if (validated.loadXMLUtf8(text)) {
        ZV7_FUZZ_CHECK(!plain.xml().empty());
        CheckWritesBack(validated);
    }
    return 0;
}
