// Documents on several threads at once: each thread its own documents, one
// schema cache shared by all. Meant for the thread-sanitizer build as well.
#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlNamedNodeMap.h"
#include "platform/xml/CXmlNodeList.h"
#include "platform/xml/CXmlSchemaCache.h"

#include "support/XmlTestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Item may be missing here, but where it stands it needs an n that is an xs:int.
constexpr const char* kSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="x-schema:TestSchema.xml"
           elementFormDefault="qualified">
  <xs:element name="Root"><xs:complexType><xs:sequence>
    <xs:element name="Item" minOccurs="0" maxOccurs="unbounded">
      <xs:complexType><xs:attribute name="n" type="xs:int" use="required"/></xs:complexType>
    </xs:element>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>
)";

// Runs parsing, validation, selection and error paths side by side. The threads only count what
// goes wrong, in one atomic, and the test checks the sum after all of them have ended.
TEST(CXmlThreadTest, ThreadsWorkOnTheirOwnDocumentsWithASharedCache)
{
    XmlTestFolder folder;
    const auto schemaFile = folder.Write("TestSchema.xml", kSchema);
    CXmlSchemaCache shared = CXmlSchemaCache::create();
    ASSERT_EQ(shared.add(L"x-schema:TestSchema.xml", XmlTestFolder::Wide(schemaFile)), S_OK);

    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop changes t while the threads
        // run. Everything else is captured by reference, which holds because the threads are
        // joined before these locals go away.
        threads.emplace_back([&, t] {
            // Each thread also compiles schemas of its own.
            CXmlSchemaCache own = CXmlSchemaCache::create();
            if (own.add(L"x-schema:TestSchema.xml", XmlTestFolder::Wide(schemaFile)) != S_OK)
                ++failures;
            for (int round = 0; round < kRounds; ++round) {
                CXmlDocument doc = CXmlDocument::create();
                doc.setValidateOnParse(false);
                // Even rounds use the thread's own cache and odd rounds the shared one, 20 rounds
                // each.
                doc.setSchemas(round % 2 ? shared : own);
                doc.setProperty(L"SelectionNamespaces", L"xmlns:def=\"x-schema:TestSchema.xml\"");
                // Gives each round of each thread its own number: thread 2 in round 5 writes 2005.
                // Seeing another thread's data would make the selection below miss.
                const std::wstring n = std::to_wstring(t * 1000 + round);
                if (!doc.loadXML(L"<Root xmlns=\"x-schema:TestSchema.xml\"><Item n=\"" + n + L"\"/></Root>"))
                    ++failures;
                // The second Item is built node by node with a value that is no number, so the
                // valid document becomes invalid. Removing it again must make it valid, which
                // shows that validate() looks at the tree as it stands.
                CXmlNode item = doc.createNode(NODE_ELEMENT, L"Item", L"x-schema:TestSchema.xml");
                CXmlNode attribute = doc.createAttribute(L"n");
                attribute.setNodeValue(L"äöü");
                item.attributes().setNamedItem(attribute);
                doc.documentElement().appendChild(item);
                if (!doc.validate().failed())  // äöü is no number
                    ++failures;
                doc.documentElement().removeChild(item);
                if (doc.validate().failed())
                    ++failures;
                if (doc.selectNodes(L"//def:Item[@n=\"" + n + L"\"]").length() != 1)
                    ++failures;
                // Starts as S_OK, so the check holds only if the malformed expression really sets
                // E_FAIL.
                HRESULT hr = S_OK;
                doc.selectSingleNode(L"//def:Item[", &hr);
                if (hr != E_FAIL)
                    ++failures;
                CXmlDocument copy = CXmlDocument::create();
                // Serialising, parsing and serialising again must give the same text.
                if (!copy.loadXML(doc.xml()) || copy.xml() != doc.xml())
                    ++failures;
                // An unclosed element must be refused. This comes last because the document's
                // content is not needed afterwards.
                if (doc.loadXML(L"<broken>"))
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// A node handle has to keep its tree alive after the document handle is gone, whichever thread it
// is used on.
TEST(CXmlThreadTest, NodesOfOneDocumentLiveOnInAnotherThread)
{
    CXmlDocument doc = CXmlDocument::create();
    ASSERT_TRUE(doc.loadXML(L"<a><b>text</b></a>"));
    CXmlNode b = doc.selectSingleNode(L"/a/b");
    std::thread other([node = b]() mutable {
        // The handle moves on; the document may go away on the first thread.
        EXPECT_EQ(node.text(), L"text");
    });
    // Nothing orders this against the read in the other thread, so the document may be dropped
    // before, during or after it.
    doc = CXmlDocument();
    other.join();
    // Cleared only after the join, so the other thread has finished with its handle when this one
    // lets go.
    b = CXmlNode();
}

}  // namespace
