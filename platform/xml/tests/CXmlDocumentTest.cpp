// Loading texts and files, reading the text back, properties and flags.
#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlNamedNodeMap.h"

#include "platform/win/CodePage.h"
#include "support/XmlTestFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The input ends at its root and quotes b with single quotes. The text that comes back has both
// values in double quotes and a line feed after the root, which the writer puts after a node at
// the top of a document.
TEST(CXmlDocumentTest, LoadedTextComesBackWithoutDeclarationItNeverHad)
{
    CXmlDocument doc = CXmlDocument::create();
    ASSERT_TRUE(doc.loadXML(L"<FDT a=\"1\" b='2'><Child/></FDT>"));
    EXPECT_EQ(doc.parseError().errorCode, 0);
    EXPECT_EQ(doc.xml(), L"<FDT a=\"1\" b=\"2\"><Child/></FDT>\n");
}

TEST(CXmlDocumentTest, DeclarationIsKeptWithoutItsEncoding)
{
    CXmlDocument doc = CXmlDocument::create();
    // The input has nothing between its declaration and its root; the line feed between them comes
    // from the writer.
    ASSERT_TRUE(doc.loadXML(L"<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?><FDT/>"));
    EXPECT_EQ(doc.xml(), L"<?xml version=\"1.0\" standalone=\"yes\"?>\n<FDT/>\n");

    // This second text goes into the same handle, so the standalone="yes" of the first must be
    // gone from the result.
    ASSERT_TRUE(doc.loadXML(L"<?xml version=\"1.0\"?>\n<FDT/>"));
    EXPECT_EQ(doc.xml(), L"<?xml version=\"1.0\"?>\n<FDT/>\n");
}

// The characters cover UTF-8 forms of two bytes (ä), three (€) and four (the clef, F0 9D 84 9E).
// The clef lies beyond U+FFFF, so it also takes two units where wchar_t has sixteen bits, and a
// conversion that works unit by unit would break it.
TEST(CXmlDocumentTest, NonAsciiTextRoundTripsAsCharacters)
{
    CXmlDocument doc = CXmlDocument::create();
    // The declaration names another encoding: a wide text is decoded already.
    const std::wstring text = L"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><T name=\"äöü€\">Grüße € 𝄞</T>";
    ASSERT_TRUE(doc.loadXML(text));
    EXPECT_EQ(doc.documentElement().text(), L"Grüße € 𝄞");
    EXPECT_EQ(doc.documentElement().attributes().getNamedItem(L"name").nodeValue(), L"äöü€");
    EXPECT_EQ(doc.xml(), L"<?xml version=\"1.0\"?>\n<T name=\"äöü€\">Grüße € 𝄞</T>\n");
    // The e of Grüße is spelled \x65 because a hex escape takes in every hex digit that follows:
    // \x9Fe would be read as one number, 9FE, and not as the byte 9F and a letter.
    EXPECT_EQ(doc.xmlUtf8(), "<?xml version=\"1.0\"?>\n<T name=\"\xC3\xA4\xC3\xB6\xC3\xBC\xE2\x82\xAC\">"
                             "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9D\x84\x9E</T>\n");

    // Names have to survive as well as values: the new element goes out through the text and comes
    // back through a second load.
    CXmlNode created = doc.createElement(L"Übung");
    ASSERT_EQ(created.setText(L"äöü€"), S_OK);
    ASSERT_EQ(doc.documentElement().appendChild(created), S_OK);
    CXmlDocument again = CXmlDocument::create();
    ASSERT_TRUE(again.loadXML(doc.xml()));
    // Select turns the expression into UTF-8 before it compiles it, which is why a name that
    // starts with Ü can match the UTF-8 names in the tree.
    EXPECT_EQ(again.selectSingleNode(L"/T/Übung").text(), L"äöü€");
}

TEST(CXmlDocumentTest, Utf8TextLoadsLikeTheWideOne)
{
    CXmlDocument doc = CXmlDocument::create();
    // The two bytes C3 A4 must be read as the one character ä, not as two characters.
    ASSERT_TRUE(doc.loadXMLUtf8("<T>\xC3\xA4</T>"));
    EXPECT_EQ(doc.documentElement().text(), L"ä");
}

TEST(CXmlDocumentTest, MalformedTextFailsWithLinePositionAndSourceLine)
{
    CXmlDocument doc = CXmlDocument::create();
    // A good text goes in first, so that the checks at the end can tell an emptied document from
    // one that kept its old tree.
    ASSERT_TRUE(doc.loadXML(L"<Old/>"));
    EXPECT_FALSE(doc.loadXML(L"<FDT>\n  <Open>\n</FDT>"));
    const CXmlParseError error = doc.parseError();
    EXPECT_NE(error.errorCode, 0);
    EXPECT_FALSE(error.reason.empty());
    // Messages from libxml2 usually end in a line feed; the reason has to come without one.
    EXPECT_EQ(error.reason.find(L'\n'), std::wstring::npos);
    EXPECT_EQ(error.line, 3);
    EXPECT_GT(error.linepos, 0);
    EXPECT_EQ(error.srcText, L"</FDT>");
    // The failed load leaves an empty document, not the old one.
    EXPECT_TRUE(doc.documentElement().isNull());
    EXPECT_EQ(doc.xml(), L"");
}

// In libxml2 an unbound prefix is a namespace error, which is counted apart from well-formedness.
// A tree that was built is therefore no proof that the load may succeed.
TEST(CXmlDocumentTest, UndeclaredPrefixIsAnError)
{
    CXmlDocument doc = CXmlDocument::create();
    EXPECT_FALSE(doc.loadXML(L"<fdt:FDT/>"));
    EXPECT_NE(doc.parseError().errorCode, 0);
}

TEST(CXmlDocumentTest, RelativeNamespaceUriIsNoError)
{
    // The hardware database's namespace is a file name, a relative URI.
    CXmlDocument doc = CXmlDocument::create();
    // A relative namespace URI makes libxml2 give a warning. The load succeeds as long as warnings
    // are not counted as errors.
    EXPECT_TRUE(doc.loadXML(L"<dataroot xmlns=\"PQ_ZV7_HWDB.xsd\"/>"));
}

TEST(CXmlDocumentTest, EmptyTextFails)
{
    CXmlDocument doc = CXmlDocument::create();
    EXPECT_FALSE(doc.loadXML(L""));
    EXPECT_NE(doc.parseError().errorCode, 0);
    // The cast gives the null the type of a wide C string. A null text must fail like an empty one
    // and not be read.
    EXPECT_FALSE(doc.loadXML(static_cast<const wchar_t*>(nullptr)));
}

// Dropping concerns texts that are nothing but white space. The text of b has an x in it and keeps
// both blanks, and c keeps its blanks because xml:space asks for it.
TEST(CXmlDocumentTest, WhiteSpaceIsDroppedUnlessPreserved)
{
    const wchar_t* text = L"<a>\n  <b> x </b>\n  <c xml:space=\"preserve\">  </c>\n</a>";
    CXmlDocument doc = CXmlDocument::create();
    EXPECT_FALSE(doc.preserveWhiteSpace());
    ASSERT_TRUE(doc.loadXML(text));
    EXPECT_EQ(doc.documentElement().childNodes().length(), 2);
    EXPECT_EQ(doc.selectSingleNode(L"/a/b").text(), L" x ");
    EXPECT_EQ(doc.selectSingleNode(L"/a/c").childNodes().length(), 1);

    // The flag is set before the text is loaded again, since it is the parse that drops the
    // blanks. The root then has five children: the line break before b, b, the break before c, c,
    // and the break before the end tag.
    doc.setPreserveWhiteSpace(true);
    ASSERT_TRUE(doc.loadXML(text));
    EXPECT_EQ(doc.documentElement().childNodes().length(), 5);
    EXPECT_EQ(doc.xml(), std::wstring(text) + L"\n");
}

// Here the encoding in the declaration counts, unlike for a wide text: the file holds the single
// bytes E4 F6 FC, which are äöü in ISO-8859-1 and no valid UTF-8.
TEST(CXmlDocumentTest, FileLoadsWithItsOwnEncodingAndBackSlashes)
{
    XmlTestFolder folder;
    const auto file =
        folder.Write("sub/Table.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<T>\xE4\xF6\xFC</T>\n");
    // The separators added here are backslashes on any system, so a load has to cope with them
    // where the system's own separator is a slash.
    std::wstring path = XmlTestFolder::Wide(folder.Path()) + L"\\sub\\Table.xml";
    CXmlDocument doc = CXmlDocument::create();
    ASSERT_TRUE(doc.load(path)) << doc.parseError().reason;
    EXPECT_EQ(doc.documentElement().text(), L"äöü");
    // The encoding name is left out of the text, which is characters by now and no longer the
    // bytes of the file.
    EXPECT_EQ(doc.xml(), L"<?xml version=\"1.0\"?>\n<T>äöü</T>\n");
}

TEST(CXmlDocumentTest, MissingFileFailsWithItsName)
{
    XmlTestFolder folder;
    CXmlDocument doc = CXmlDocument::create();
    EXPECT_FALSE(doc.load(XmlTestFolder::Wide(folder.Path() / "none.xml")));
    EXPECT_NE(doc.parseError().errorCode, 0);
    // The test looks for the file name inside the reason and leaves the rest of the wording open.
    EXPECT_NE(doc.parseError().reason.find(L"none.xml"), std::wstring::npos);
}

TEST(CXmlDocumentTest, MalformedFileNamesTheFile)
{
    XmlTestFolder folder;
    const auto file = folder.Write("bad.xml", "<a>\n<b>\n</a>\n");
    CXmlDocument doc = CXmlDocument::create();
    EXPECT_FALSE(doc.load(XmlTestFolder::Wide(file)));
    EXPECT_EQ(doc.parseError().line, 3);
    EXPECT_EQ(doc.parseError().url, XmlTestFolder::Wide(file));
    EXPECT_EQ(doc.parseError().srcText, L"</a>");
}

TEST(CXmlDocumentTest, PropertiesKeepWhatTheySaid)
{
    CXmlDocument doc = CXmlDocument::create();
    EXPECT_EQ(doc.setProperty(L"NewParser", true), S_OK);
    std::wstring value;
    ASSERT_EQ(doc.getProperty(L"NewParser", value), S_OK);
    // A value given as a bool reads back as the word true.
    EXPECT_EQ(value, L"true");

    // Two blanks between the declarations and two kinds of quotes are there on purpose: the
    // property must return the text as it was given, not one put together again from the parsed
    // prefixes.
    const wchar_t* namespaces = L"xmlns:def=\"x-schema:A.xml\"  xmlns:fdt='x-schema:FDTDataTypesSchema.xml'";
    EXPECT_EQ(doc.setProperty(L"SelectionNamespaces", namespaces), S_OK);
    ASSERT_EQ(doc.getProperty(L"SelectionNamespaces", value), S_OK);
    EXPECT_EQ(value, namespaces);
    EXPECT_EQ(doc.setProperty(L"SelectionLanguage", L"XPath"), S_OK);
    ASSERT_EQ(doc.getProperty(L"SelectionLanguage", value), S_OK);
    EXPECT_EQ(value, L"XPath");
    // A known property with a language that is not supported gives E_NOTIMPL; a property name that
    // is not known gives E_INVALIDARG, for reading as well as for writing.
    EXPECT_EQ(doc.setProperty(L"SelectionLanguage", L"XSLPattern"), E_NOTIMPL);
    EXPECT_EQ(doc.setProperty(L"NoSuchProperty", L"x"), E_INVALIDARG);
    EXPECT_EQ(doc.getProperty(L"NoSuchProperty", value), E_INVALIDARG);
}

TEST(CXmlDocumentTest, MalformedSelectionNamespacesAreRefusedAndTheOldOnesStay)
{
    CXmlDocument doc = CXmlDocument::create();
    ASSERT_EQ(doc.setProperty(L"SelectionNamespaces", L"xmlns:def=\"x-schema:A.xml\""), S_OK);
    // The four refused texts break one rule in turn: a closing quote is missing, the attribute is
    // no xmlns declaration, the prefix starts with a digit, and no white space separates two
    // declarations.
    EXPECT_EQ(doc.setProperty(L"SelectionNamespaces", L"xmlns:def=\"unterminated"), E_FAIL);
    EXPECT_EQ(doc.setProperty(L"SelectionNamespaces", L"def=\"x\""), E_FAIL);
    EXPECT_EQ(doc.setProperty(L"SelectionNamespaces", L"xmlns:1bad=\"x\""), E_FAIL);
    EXPECT_EQ(doc.setProperty(L"SelectionNamespaces", L"xmlns:a=\"x\"xmlns:b=\"y\""), E_FAIL);
    std::wstring value;
    ASSERT_EQ(doc.getProperty(L"SelectionNamespaces", value), S_OK);
    EXPECT_EQ(value, L"xmlns:def=\"x-schema:A.xml\"");
    EXPECT_EQ(doc.setProperty(L"SelectionNamespaces", L""), S_OK);
}

TEST(CXmlDocumentTest, FlagsStartAsThePlatformsAndKeepTheirValues)
{
    CXmlDocument doc = CXmlDocument::create();
    EXPECT_TRUE(doc.async());
    EXPECT_TRUE(doc.validateOnParse());
    EXPECT_TRUE(doc.resolveExternals());
    EXPECT_FALSE(doc.preserveWhiteSpace());
    // Each flag is set to the opposite of its start value, so a setter without effect would be
    // noticed below.
    doc.setAsync(false);
    doc.setValidateOnParse(false);
    doc.setResolveExternals(false);
    doc.setPreserveWhiteSpace(true);
    EXPECT_FALSE(doc.async());
    EXPECT_FALSE(doc.validateOnParse());
    EXPECT_FALSE(doc.resolveExternals());
    EXPECT_TRUE(doc.preserveWhiteSpace());
}

// A default-constructed handle has no document behind it, unlike one from create(). Questions get
// an empty answer, and calls that need a document report E_POINTER.
TEST(CXmlDocumentTest, EmptyHandleAnswersEmptyAndFails)
{
    CXmlDocument doc;
    EXPECT_TRUE(doc.isNull());
    EXPECT_FALSE(doc.loadXML(L"<a/>"));
    EXPECT_EQ(doc.xml(), L"");
    EXPECT_EQ(doc.setProperty(L"NewParser", true), E_POINTER);
    EXPECT_TRUE(doc.documentElement().isNull());
    // The result starts as S_OK, so the E_POINTER found below must have been written by the call.
    HRESULT hr = S_OK;
    EXPECT_TRUE(doc.selectSingleNode(L"/a", &hr).isNull());
    EXPECT_EQ(hr, E_POINTER);
    EXPECT_TRUE(doc.createElement(L"a", &hr).isNull());
    EXPECT_EQ(hr, E_POINTER);
}

TEST(CXmlDocumentTest, CopiesOfTheHandleShareTheDocument)
{
    CXmlDocument doc = CXmlDocument::create();
    CXmlDocument copy = doc;
    // The text is loaded through one handle and read through the other; equality likewise asks
    // whether two handles have the same document.
    ASSERT_TRUE(copy.loadXML(L"<a/>"));
    EXPECT_EQ(doc.xml(), L"<a/>\n");
    EXPECT_TRUE(doc == copy);
    EXPECT_FALSE(doc == CXmlDocument::create());
}

TEST(CXmlDocumentTest, DocumentBuiltFromNothingHasNoDeclaration)
{
    CXmlDocument doc = CXmlDocument::create();
    ASSERT_EQ(doc.appendChild(doc.createElement(L"Root")), S_OK);
    EXPECT_EQ(doc.xml(), L"<Root/>\n");
    // A document takes one root element and no text beside it, but a comment may stand there. Root
    // and comment are each followed by a line feed in the text.
    EXPECT_EQ(doc.appendChild(doc.createElement(L"Second")), E_INVALIDARG);
    EXPECT_EQ(doc.appendChild(doc.createTextNode(L"x")), E_INVALIDARG);
    EXPECT_EQ(doc.appendChild(doc.createComment(L" note ")), S_OK);
    EXPECT_EQ(doc.xml(), L"<Root/>\n<!-- note -->\n");
}

}  // namespace

// The wide text is written straight from the tree for the usual documents
// and by libxml2's writer for the rest: either way it is the UTF-8 text,
// decoded.
TEST(CXmlDocumentTest, WideTextIsTheUtf8TextDecoded)
{
    // The rows cover what the two ways of writing could treat differently: quotes inside either
    // kind of quoting, tab, line feed and carriage return as references, characters of two to four
    // UTF-8 bytes, prefixed and default declarations, an entity of an internal subset, and nodes
    // before and after the root.
    const wchar_t* const texts[] = {
        L"<FDT/>",
        L"<?xml version=\"1.0\"?>\n<FDT xmlns=\"x-schema:A.xml\" xmlns:fdt=\"x-schema:B.xml\" fdt:s=\"p\"/>",
        L"<?xml version=\"1.0\" standalone=\"no\"?><a x='q\"uote' y=\"a&amp;b&lt;c&gt;d\" z=\"&#9;&#10;&#13;\"/>",
        L"<a>t&amp;&lt;&gt;&#13;\"'\u00e4\u20ac\U0001D11E<b c=\"\u00fc\u00df\"/>tail</a>",
        L"<p:a xmlns:p=\"x-schema:P.xml\" xmlns=\"d\"><p:b/><c xml:lang=\"de\">x</c></p:a>",
        L"<a xmlns:q=\"x'y\"/>",
        L"<a><!-- note --><?pi data?><![CDATA[<raw>]]></a>",
        L"<!DOCTYPE a [<!ENTITY e \"v\">]><a t=\"&e;\">&e;</a>",
        L"<!-- before --><a/><?after?>",
        L"<a>\n  <b>  </b>\n</a>",
    };
    // One buffer takes all the texts in turn, so the rest of a longer text would show up behind a
    // shorter one.
    std::wstring reused;
    for (const wchar_t* text : texts) {
        CXmlDocument doc = CXmlDocument::create();
        doc.setPreserveWhiteSpace(true);
        ASSERT_TRUE(doc.loadXML(text)) << text;
        // The expected text comes from the document itself, so a mistake common to both forms
        // would pass here. The literal at the end of the test pins the text.
        const std::wstring decoded = zv7::win::Utf8ToWide(doc.xmlUtf8());
        EXPECT_EQ(doc.xml(), decoded) << text;
        doc.xml(reused);
        EXPECT_EQ(reused, decoded) << text;
    }

    // A tree built node by node, with the declarations the layer makes.
    CXmlDocument built = CXmlDocument::create();
    ASSERT_TRUE(built.loadXML(L"<FDT xmlns=\"x-schema:A.xml\"/>"));
    CXmlNode made;
    ASSERT_EQ(
        built.documentElement().appendNewElement(
            L"Item", L"x-schema:A.xml", std::vector<CXmlNode::NewAttribute>{{L"v", L"1 < 2 & \"\u00e4\""}}, &made),
        S_OK);
    // The prefix fdt is not declared anywhere above, so this element has to carry its own
    // declaration, while Item, in the root's namespace, needs none.
    ASSERT_EQ(made.appendChild(built.createNode(NODE_ELEMENT, L"fdt:Data", L"x-schema:B.xml")), S_OK);
    // The carriage return has to be written as &#13;, because a parser turns a bare one into a
    // line feed.
    ASSERT_EQ(made.appendChild(built.createTextNode(L"a\rb")), S_OK);
    EXPECT_EQ(built.xml(), zv7::win::Utf8ToWide(built.xmlUtf8()));
    EXPECT_EQ(built.xml(), L"<FDT xmlns=\"x-schema:A.xml\"><Item v=\"1 &lt; 2 &amp; &quot;\u00e4&quot;\">"
                           L"<fdt:Data xmlns:fdt=\"x-schema:B.xml\"/>a&#13;b</Item></FDT>\n");
}

TEST(CXmlDocumentTest, CopyLoadsAsTheTextOfTheOtherDocument)
{
    CXmlDocument loaded = CXmlDocument::create();
    loaded.setPreserveWhiteSpace(true);
    const std::wstring text = L"<?xml version=\"1.0\"?>\n<FDT xmlns=\"x-schema:A.xml\" a=\"1\">\n  <B/>\n</FDT>";
    ASSERT_TRUE(loaded.loadXML(text));
    const CXmlNode loadedRoot = loaded.documentElement();

    CXmlDocument copy = CXmlDocument::create();
    copy.setValidateOnParse(false);
    // The copy holds another text first, so loadCopy has to replace a tree and not just fill an
    // empty document.
    ASSERT_TRUE(copy.loadXML(L"<Old/>"));
    ASSERT_TRUE(copy.loadCopy(loaded));
    EXPECT_EQ(copy.parseError().errorCode, 0);
    EXPECT_EQ(copy.xml(), loaded.xml());
    // Equal text is not enough: the copy's root must be another node than the source's.
    EXPECT_FALSE(copy.documentElement() == loadedRoot);

    // The copy is a tree of its own.
    CXmlNode made;
    ASSERT_EQ(copy.documentElement().appendNewElement(L"C", L"x-schema:A.xml", {}, &made), S_OK);
    // The expression counts the children of the root element without naming a namespace: B and the
    // new C in the copy, still B alone in the source.
    EXPECT_EQ(copy.selectNodes(L"/*/*").length(), 2);
    EXPECT_EQ(loaded.selectNodes(L"/*/*").length(), 1);
    EXPECT_EQ(loaded.xml(), std::wstring(text) + L"\n");

    // An empty handle makes the call fail on either side, as source and as target.
    EXPECT_FALSE(copy.loadCopy(CXmlDocument()));
    EXPECT_FALSE(CXmlDocument().loadCopy(loaded));
}

// Nodes made in a copy (short values kept in the text node itself) move
// into another document, a parsed one or another copy, and stay whole
// whichever of the two documents goes first.
TEST(CXmlDocumentTest, NodesMadeInACopyMoveIntoOtherDocuments)
{
    CXmlDocument start = CXmlDocument::create();
    ASSERT_TRUE(start.loadXML(L"<FDT xmlns=\"x-schema:A.xml\"/>"));
    // Four rounds: a parsed or a copied target, each with the source or the target destroyed
    // first.
    for (const bool targetIsCopy : {false, true}) {
        for (const bool sourceGoesFirst : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "target copy " << targetIsCopy << ", source first " << sourceGoesFirst);
            auto source = std::make_unique<CXmlDocument>(CXmlDocument::create());
            ASSERT_TRUE(source->loadCopy(start));
            CXmlNode made;
            const std::vector<CXmlNode::NewAttribute> attributes{{L"id", L"7"}, {L"name", L"Slot"}};
            ASSERT_EQ(source->documentElement().appendNewElement(L"Module", L"x-schema:A.xml", attributes, &made), S_OK);
            ASSERT_EQ(made.appendNewElement(L"Channel", L"x-schema:A.xml", attributes), S_OK);
            // The attribute is made in the source but put on the element after that has moved, so
            // it crosses between the documents on its own.
            CXmlNode loose = source->createNode(NODE_ATTRIBUTE, L"loose", L"", nullptr);
            ASSERT_EQ(loose.setNodeValue(L"1"), S_OK);

            auto target = std::make_unique<CXmlDocument>(CXmlDocument::create());
            const bool loaded = targetIsCopy ? target->loadCopy(start)
                                             : target->loadXML(L"<FDT xmlns=\"x-schema:A.xml\"/>");
            ASSERT_TRUE(loaded);
            ASSERT_EQ(target->documentElement().appendChild(made), S_OK);
            ASSERT_EQ(made.attributes().setNamedItem(loose), S_OK);
            // The source makes the same element again after the move.
            ASSERT_EQ(source->documentElement().appendNewElement(L"Module", L"x-schema:A.xml", attributes), S_OK);
            // A libxml2 document can keep names in a dictionary that is freed with it. A moved
            // node that still pointed there would be read after its release in the next check.
            if (sourceGoesFirst)
                source.reset();
            EXPECT_EQ(target->xml(), L"<FDT xmlns=\"x-schema:A.xml\"><Module id=\"7\" name=\"Slot\" loose=\"1\">"
                                     L"<Channel id=\"7\" name=\"Slot\"/></Module></FDT>\n");
            target.reset();
            // In the rounds where the target went first, the source must still hold the second
            // Module whole, with no trace of the one that left.
            if (source) {
                EXPECT_EQ(source->xml(), L"<FDT xmlns=\"x-schema:A.xml\"><Module id=\"7\" name=\"Slot\"/></FDT>\n");
            }
        }
    }
}
