// Parsing never loads a DTD, never expands or fetches an entity and never
// goes to the network, whatever the document says and however its flags are
// set. The proofs watch the files (inotify) and a listening socket.
#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlNamedNodeMap.h"
#include "platform/xml/CXmlSchemaCache.h"

#include "support/XmlTestFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Records every opening or reading of a file in a folder.
class FolderWatch {
public:
    // The watch sees only what happens after this point, so it must be built after the test has
    // written its files and before the parser runs. It covers entries directly in the folder, not
    // those in subfolders.
    explicit FolderWatch(const std::filesystem::path& folder)
    {
        // Non-blocking, so that Touched() ends once the queue is empty; a blocking descriptor
        // would hang there in the good case, where nothing was opened.
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_ACCESS), 0);
    }
    ~FolderWatch() { close(m_fd); }

    // The names of the files opened or read since the watch began.
    std::vector<std::string> Touched() const
    {
        // Reading drains the kernel's queue: a second call returns only what happened since the
        // first. A file shows up once per reported event, so names can repeat.
        std::vector<std::string> names;
        // The events are read in place through a cast pointer, so the raw buffer needs the
        // alignment of inotify_event.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            // An empty queue makes read return -1, which is the normal way out of the loop.
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event on the watched folder itself carries no name and has len 0.
                names.emplace_back(event->len ? event->name : "(folder)");
                // Events vary in size: the fixed header is followed by len bytes of padded name.
                // Stepping by the header size alone would land inside the name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_fd = -1;
};

// A loopback listener that tells whether anybody connected.
class Listener {
public:
    Listener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, which lets the kernel pick a free one, so
        // parallel runs don't collide. getsockname below reads back the port it chose.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(m_fd, 4), 0);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { close(m_fd); }
    int Port() const { return m_port; }
    bool SomebodyConnected() const
    {
        // The kernel completes a connection into the backlog without accept, and the socket then
        // polls as readable. The timeout of 0 means no waiting: ask only after the parsing has
        // finished.
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Widens char by char without decoding, which is right for ASCII only, such as the loopback URL
// built below.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The fixture writes both files in its constructor, before a test body can start a FolderWatch, so
// these writes never count as touches.
class CXmlSafeParsingTest : public ::testing::Test {
protected:
    CXmlSafeParsingTest()
    {
        entityFile = folder.Write("secret.txt", "SECRET CONTENT");
        dtdFile = folder.Write("external.dtd", "<!ENTITY fromdtd \"DTD CONTENT\">");
    }

    // Every way the flags can be set.
    static std::vector<CXmlDocument> Documents()
    {
        std::vector<CXmlDocument> documents;
        // The three flags move together: the first document has them all off, the second all on.
        for (bool flag : {false, true}) {
            CXmlDocument doc = CXmlDocument::create();
            doc.setResolveExternals(flag);
            doc.setValidateOnParse(flag);
            doc.setPreserveWhiteSpace(flag);
            documents.push_back(doc);
        }
        return documents;
    }

    XmlTestFolder folder;
    std::filesystem::path entityFile;
    std::filesystem::path dtdFile;
};

TEST_F(CXmlSafeParsingTest, ExternalEntityAndDtdFilesAreNeverOpened)
{
    // Three routes lead outside: the DTD as external subset, the general entity used in the
    // content, and the parameter entity, which is referenced inside the subset itself.
    const std::wstring text = L"<!DOCTYPE FDT SYSTEM \"" + XmlTestFolder::Wide(dtdFile) +
                              L"\" [\n"
                              L"  <!ENTITY secret SYSTEM \"" +
                              XmlTestFolder::Wide(entityFile) +
                              L"\">\n"
                              L"  <!ENTITY % parameter SYSTEM \"" +
                              XmlTestFolder::Wide(dtdFile) +
                              L"\">\n"
                              L"  %parameter;\n"
                              L"]>\n"
                              L"<FDT a=\"x\">&secret;</FDT>";
    FolderWatch watch(folder.Path());
    for (CXmlDocument doc : Documents()) {
        ASSERT_TRUE(doc.loadXML(text)) << doc.parseError().reason;
        EXPECT_EQ(doc.documentElement().text(), L"");
        const std::wstring xml = doc.xml();
        EXPECT_EQ(xml.find(L"SECRET"), std::wstring::npos);
        EXPECT_EQ(xml.find(L"DTD CONTENT"), std::wstring::npos);
        EXPECT_NE(xml.find(L"&secret;"), std::wstring::npos) << "the reference stays a reference";
        EXPECT_EQ(doc.documentElement().firstChild().nodeType(), NODE_ENTITY_REFERENCE);
    }
    // The document came from a string, so not even one open in the folder is expected, over both
    // flag settings.
    EXPECT_TRUE(watch.Touched().empty());
}

TEST_F(CXmlSafeParsingTest, ExternalEntityInAFileIsNeverOpened)
{
    // The system identifier is relative, so it names the secret.txt that lies beside this
    // document.
    const auto document = folder.Write("document.xml", "<!DOCTYPE r [<!ENTITY secret SYSTEM \"secret.txt\">]>\n"
                                                       "<r>&secret;</r>\n");
    FolderWatch watch(folder.Path());
    CXmlDocument doc = CXmlDocument::create();
    ASSERT_TRUE(doc.load(XmlTestFolder::Wide(document)));
    EXPECT_EQ(doc.documentElement().text(), L"");
    // Loading opens document.xml itself, so the list can't be required to be empty; instead each
    // name in it must be that file.
    const auto touched = watch.Touched();
    for (const std::string& name : touched)
        EXPECT_EQ(name, "document.xml") << "opened " << name;
}

TEST_F(CXmlSafeParsingTest, EntityBehindAFifoNeverBlocksTheParser)
{
    // Opening a FIFO for reading blocks until a writer comes: a parser that
    // opened it would hang here.
    const auto fifo = folder.Path() / "pipe";
    // Owner read permission matters: without it an open could fail at once instead of blocking,
    // and prove nothing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CXmlDocument doc = CXmlDocument::create();
    doc.setResolveExternals(true);
    // The FIFO serves as both DTD and entity. Returning from this call is the proof, so no further
    // check follows.
    ASSERT_TRUE(doc.loadXML(L"<!DOCTYPE r SYSTEM \"" + XmlTestFolder::Wide(fifo) + L"\" [<!ENTITY e SYSTEM \"" +
                            XmlTestFolder::Wide(fifo) + L"\">]><r a=\"1\">&e;</r>"));
}

TEST_F(CXmlSafeParsingTest, NetworkEntitiesAreNeverFetched)
{
    Listener listener;
    const std::wstring url = Wide("http://127.0.0.1:" + std::to_string(listener.Port()) + "/");
    for (CXmlDocument doc : Documents()) {
        ASSERT_TRUE(doc.loadXML(L"<!DOCTYPE r PUBLIC \"-//x//y\" \"" + url + L"dtd\" [<!ENTITY e SYSTEM \"" + url +
                                L"e\">]><r>&e;</r>"));
    }
    // One check after the loop is enough, since a connection made by either document would still
    // wait in the backlog.
    EXPECT_FALSE(listener.SomebodyConnected());
}

TEST_F(CXmlSafeParsingTest, InternalEntitiesAreNotExpanded)
{
    CXmlDocument doc = CXmlDocument::create();
    // The replacement text stands in the document itself, so no file or socket could reveal an
    // expansion; only the values read back can.
    ASSERT_TRUE(doc.loadXML(L"<!DOCTYPE r [<!ENTITY inner \"expanded\">]><r a=\"&inner;\">&inner;</r>"));
    doc.setProperty(L"SelectionNamespaces", L"");
    EXPECT_EQ(doc.documentElement().text(), L"");
    EXPECT_EQ(doc.documentElement().attributes().getNamedItem(L"a").nodeValue(), L"");
    // XPath string values do not expand them either.
    EXPECT_TRUE(doc.selectSingleNode(L"/r[.=\"expanded\"]").isNull());
    EXPECT_TRUE(doc.selectSingleNode(L"/r[@a=\"expanded\"]").isNull());
    EXPECT_NE(doc.xml().find(L"<r a=\"&inner;\">&inner;</r>"), std::wstring::npos);
}

TEST_F(CXmlSafeParsingTest, ExponentialEntitiesAreRefusedOrLeftUnexpanded)
{
    // Each level refers ten times to the one below: l1 is 10 copies of "lol", l3 is 1000 copies or
    // 3000 characters, and l12 would be 10^12 copies.
    std::wstring entities = L"<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 12; ++i) {
        std::wstring body;
        for (int k = 0; k < 10; ++k)
            body += L"&l" + std::to_wstring(i - 1) + L";";
        entities += L"<!ENTITY l" + std::to_wstring(i) + L" \"" + body + L"\">";
    }
    // Depth 3 is small enough to expand unnoticed, so the content checks must catch it; depth 12
    // would exhaust memory or time. All levels are declared in both runs.
    for (int depth : {3, 12}) {
        CXmlDocument doc = CXmlDocument::create();
        const std::wstring text = L"<!DOCTYPE r [" + entities + L"]><r a=\"&l" + std::to_wstring(depth) + L";\">&l" +
                                  std::to_wstring(depth) + L";</r>";
        // Both outcomes pass: a loaded document must show no trace of the expansion, and a refused
        // one must report an error code.
        if (doc.loadXML(text)) {
            EXPECT_EQ(doc.documentElement().text(), L"");
            EXPECT_TRUE(doc.selectSingleNode(L"/r[contains(., 'lol')]").isNull());
        } else {
            EXPECT_NE(doc.parseError().errorCode, 0);
        }
    }
}

TEST_F(CXmlSafeParsingTest, SchemaFileCannotPullInEntities)
{
    const auto schema = folder.Write("Entity.xsd", R"(<?xml version="1.0"?>
<!DOCTYPE xs:schema [<!ENTITY secret SYSTEM "secret.txt">]>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:e">
  <xs:annotation><xs:documentation>&secret;</xs:documentation></xs:annotation>
  <xs:element name="E"/>
</xs:schema>
)");
    FolderWatch watch(folder.Path());
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    cache.add(L"urn:e", XmlTestFolder::Wide(schema));  // succeeds or not: the entity is never read
    for (const std::string& name : watch.Touched())
        EXPECT_EQ(name, "Entity.xsd") << "opened " << name;
}

TEST_F(CXmlSafeParsingTest, SchemaCannotBeFetchedFromTheNetwork)
{
    Listener listener;
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/Other.xsd";
    const auto schema = folder.Write("Importing.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                                      "targetNamespace=\"urn:i\"><xs:import namespace=\"urn:o\" "
                                                      "schemaLocation=\"" +
                                                          url + "\"/><xs:element name=\"I\"/></xs:schema>");
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    // The result is ignored because the import may or may not make the add fail; only a connection
    // attempt counts.
    cache.add(L"urn:i", XmlTestFolder::Wide(schema));
    EXPECT_FALSE(listener.SomebodyConnected());
}

TEST_F(CXmlSafeParsingTest, XIncludeIsNotProcessed)
{
    CXmlDocument doc = CXmlDocument::create();
    // With parse="text" a processed include would put the file's content into the element as
    // characters, so empty text shows that it was left alone.
    ASSERT_TRUE(doc.loadXML(L"<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" +
                            XmlTestFolder::Wide(entityFile) + L"\" parse=\"text\"/></r>"));
    EXPECT_EQ(doc.documentElement().text(), L"");
}

}  // namespace
