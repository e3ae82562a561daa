// Builds the XPath texts by which the XML layer selects nodes: a path
// prefix, a node name with the default prefix "def:", and either a position
// or one predicate that compares attributes with values.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/com/Variant.h"

// The value as an XPath string literal that selects exactly that text:
// in double quotes, in single quotes when it holds a double quote, and as a
// concat() of both kinds when it holds both.
CComBSTR XPathLiteral(const wchar_t* value);

class XPathEnhancer {
public:
    // prefix "/" + name "Row" gives "//def:Row", a search of the whole
    // document; a node's own XPath as prefix gives a child step. Throws
    // std::invalid_argument for an empty node name.
    XPathEnhancer(CComBSTR prefix, CComBSTR nodeName);
    virtual ~XPathEnhancer();

    // Appends "[position + 1]"; false once a position or a comparison was
    // added, so that position and predicate are never mixed.
    bool addIndex(LONG position);
    // Adds @name=value to the predicate ("and" between comparisons); false
    // after a position. Booleans compare as "true"/"false", numbers in their
    // C-locale text; a value without a text form compares with "".
    bool addAttribute(CComBSTR name, const VARIANT& value);
    // The expression, with the closing bracket of an open predicate; the
    // builder itself stays open for more comparisons.
    void GetXPath(CComBSTR& out) const;
    // Appends "def:" unless the name has a prefix of its own, then the name.
    void addDefaultPrefix(CComBSTR nodeName);

private:
    CComBSTR m_expression;
    bool m_noPredicateYet = true;
    bool m_indexAllowed = true;
};
