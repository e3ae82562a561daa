// How the XPath builder puts paths, positions and comparisons together, and
// how values become XPath literals. That the texts select the right nodes
// is shown against real documents in XMLDocTest.
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/xmlhelperclass/XPathEnhancer.h"
#include "platform/com/CComVariant.h"
#include "platform/win/DebugOutput.h"

namespace {

// GetXPath writes into an out parameter; this wrapper turns it into a value that EXPECT_EQ can
// compare and print.
std::wstring XPathOf(const XPathEnhancer& builder)
{
    CComBSTR xpath;
    builder.GetXPath(xpath);
    return xpath.ToWString();
}

}  // namespace

TEST(XPathEnhancer, BuildsSearchesChildStepsAndPredicates)
{
    // A base of a lone slash turns into the search prefix //, while a longer base gets one slash
    // and so a child step. A name without a prefix receives def:, and one that brings its own,
    // such as fdt:, is kept as given.
    XPathEnhancer search(L"/", L"ConnectResponse");
    EXPECT_EQ(XPathOf(search), L"//def:ConnectResponse");

    XPathEnhancer prefixed(L"//def:ReadResponse", L"fdt:CommunicationData");
    EXPECT_EQ(XPathOf(prefixed), L"//def:ReadResponse/fdt:CommunicationData");

    XPathEnhancer child(L"/def:FDT/def:Row", L"Row");
    // Callers count from zero but XPath positions count from one, so index 1 has to come out as
    // [2].
    EXPECT_TRUE(child.addIndex(1));
    EXPECT_EQ(XPathOf(child), L"/def:FDT/def:Row/def:Row[2]");

    XPathEnhancer row(L"/", L"Modul");
    // Numbers are quoted just like strings, and a second comparison joins the first with "and"
    // inside the same brackets.
    EXPECT_TRUE(row.addAttribute(L"ModulID", CComVariant(12)));
    EXPECT_EQ(XPathOf(row), L"//def:Modul[@ModulID=\"12\"]");
    // GetXPath leaves the predicate open for more comparisons.
    EXPECT_TRUE(row.addAttribute(L"TypNr", CComVariant(L"A-7")));
    EXPECT_EQ(XPathOf(row), L"//def:Modul[@ModulID=\"12\" and @TypNr=\"A-7\"]");
}

TEST(XPathEnhancer, ValuesBecomeTheirTextsInTheCLocale)
{
    struct Case {
        CComVariant value;
        const wchar_t* expected;
    };
    // Booleans must give words, not the -1 and 0 of VARIANT_BOOL, a BYTE of 255 must stay
    // unsigned, and the fraction needs a point whatever the locale. An empty variant is accepted
    // and compares with an empty literal.
    const Case cases[] = {
        {CComVariant(true), L"//def:E[@a=\"true\"]"},
        {CComVariant(false), L"//def:E[@a=\"false\"]"},
        {CComVariant(static_cast<BYTE>(255)), L"//def:E[@a=\"255\"]"},
        {CComVariant(-3), L"//def:E[@a=\"-3\"]"},
        {CComVariant(1.5f), L"//def:E[@a=\"1.5\"]"},
        {CComVariant(), L"//def:E[@a=\"\"]"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh builder, since a second addAttribute on the same one would
        // extend the predicate with "and".
        XPathEnhancer builder(L"/", L"E");
        EXPECT_TRUE(builder.addAttribute(L"a", c.value));
        EXPECT_EQ(XPathOf(builder), c.expected);
    }
}

TEST(XPathEnhancer, PositionAndPredicateAreNeverMixed)
{
    XPathEnhancer indexed(L"/", L"E");
    EXPECT_TRUE(indexed.addIndex(0));
    // Once a position is set, both a second position and a comparison return false, and the text
    // stays exactly as the first call left it.
    EXPECT_FALSE(indexed.addIndex(1));
    EXPECT_FALSE(indexed.addAttribute(L"a", CComVariant(1)));
    EXPECT_EQ(XPathOf(indexed), L"//def:E[1]");

    XPathEnhancer compared(L"/", L"E");
    EXPECT_TRUE(compared.addAttribute(L"a", CComVariant(1)));
    EXPECT_FALSE(compared.addIndex(0));
    EXPECT_EQ(XPathOf(compared), L"//def:E[@a=\"1\"]");
}

TEST(XPathEnhancer, EmptyNodeNameIsRefusedWithADebugLine)
{
    // The capture has to exist before the constructor runs, because the line is written before the
    // exception leaves it.
    zv7::win::CDebugOutputCapture capture;
    EXPECT_THROW(XPathEnhancer(L"/", L""), std::invalid_argument);
    EXPECT_EQ(capture.Text(), L"ERROR: XPathEnhancer: Knotenname ist leer.\n");
}

TEST(XPathLiteral, QuotesSoThatTheValueStaysOneLiteral)
{
    EXPECT_EQ(CComBSTR(XPathLiteral(L"plain")).ToWString(), L"\"plain\"");
    EXPECT_EQ(CComBSTR(XPathLiteral(L"")).ToWString(), L"\"\"");
    // XPath 1.0 has no escape inside a literal, so the delimiter is chosen by content: double
    // quotes by default, single quotes once the value holds a double quote.
    EXPECT_EQ(CComBSTR(XPathLiteral(L"say \"hi\"")).ToWString(), L"'say \"hi\"'");
    EXPECT_EQ(CComBSTR(XPathLiteral(L"it's")).ToWString(), L"\"it's\"");
    // With both kinds of quote no single delimiter works. The value is split at each apostrophe,
    // giving a"b and c in single quotes, and the apostrophe itself goes between them in double
    // quotes.
    EXPECT_EQ(CComBSTR(XPathLiteral(L"a\"b'c")).ToWString(), L"concat('a\"b', \"'\", 'c')");
    // Apostrophes at the very start and end leave empty pieces, which stay in the concat as empty
    // literals.
    EXPECT_EQ(CComBSTR(XPathLiteral(L"'\"'")).ToWString(), L"concat('', \"'\", '\"', \"'\", '')");
}
