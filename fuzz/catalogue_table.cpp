// The database's table conversion, on a damaged or hand-edited table file:
// the input's first byte picks the table (and so the element name of its
// rows), the rest is the file's text. A text that converts gives a
// document that loads and serialises; no markup in a value breaks it.
#include <cstdint>
#include <string>

#include "common/xmlhelperclass/CBrenkXMLMsg.h"
#include "fuzz/support/FuzzSupport.h"
#include "platform/win/CodePage.h"
#include "platform/xml/CXmlDocument.h"

namespace {

const std::wstring& ElementName(int table)
{
    static const std::vector<std::wstring> names = [] {
        CBrenkXMLMsg store(CComBSTR((zv7fuzz::SourcePath("hwdb/catalogue") / "").wstring()));
        std::vector<std::wstring> n;
        for (int i = 0; i < CBrenkXMLMsg::TABLE_COUNT; ++i) {
            std::wstring path;
            std::wstring element;
            store.GetTableFile(i, path, element);
            n.push_back(element);
        }
        return n;
    }();
    return names[static_cast<std::size_t>(table)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::wstring& element = ElementName(data[0] % CBrenkXMLMsg::TABLE_COUNT);
    const std::wstring text = zv7::win::Utf8ToWide(zv7fuzz::Text(data + 1, size - 1));
    CComBSTR converted;
    if (!CBrenkXMLMsg::ConvertTableText(text, element, converted))
        return 0;
    CXmlDocument document = CXmlDocument::create();
    ZV7_FUZZ_CHECK(document.loadXML(converted.View()));
    const std::wstring written = document.xml();
    CXmlDocument again = CXmlDocument::create();
    ZV7_FUZZ_CHECK(again.loadXML(written.c_str()));
    ZV7_FUZZ_CHECK(again.xml() == written);
    return 0;
}
