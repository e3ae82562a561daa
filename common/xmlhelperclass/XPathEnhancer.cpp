/*
 * Assembles an XPath text step by step: the constructor writes the prefix and node name, addIndex
 * or addAttribute then narrows the selection, and GetXPath hands out the result. Two flags record
 * whether a position or a predicate has begun, which keeps the two apart. Compared values pass
 * through XmlValueToText and XPathLiteral, so a quote inside a value does not end the literal
 * early.
 */
#include "common/xmlhelperclass/XPathEnhancer.h"

#include <cwchar>
#include <stdexcept>
#include <string>

#include "common/xmlhelperclass/XmlValueText.h"
#include "platform/win/DebugOutput.h"

CComBSTR XPathLiteral(const wchar_t* value)
{
    const std::wstring text = value != nullptr ? value : L"";
    if (text.find(L'"') == std::wstring::npos)
        return CComBSTR(L"\"" + text + L"\"");
    if (text.find(L'\'') == std::wstring::npos)
        return CComBSTR(L"'" + text + L"'");
    // Both quote kinds: the parts between single quotes in single quotes,
    // each single quote as a literal of its own in double quotes.
    std::wstring literal = L"concat(";
    std::size_t start = 0;
    for (;;) {
        const std::size_t quote = text.find(L'\'', start);
        // For a"b'c the first round writes 'a"b' and the separator, the second writes 'c', giving
        // concat('a"b', "'", 'c'). In the last round quote is npos and substr runs to the end of
        // the text.
        literal += L"'" + text.substr(start, quote - start) + L"'";
        if (quote == std::wstring::npos)
            break;
        literal += L", \"'\", ";
        start = quote + 1;
    }
    literal += L")";
    return CComBSTR(literal);
}

XPathEnhancer::XPathEnhancer(CComBSTR prefix, CComBSTR nodeName)
{
    if (nodeName.IsEmpty()) {
        OutputDebugStringW(L"ERROR: XPathEnhancer: Knotenname ist leer.\n");
        throw std::invalid_argument("XPathEnhancer: empty node name");
    }
    m_expression = prefix.m_str != nullptr ? prefix.m_str : L"";
    m_expression += L"/";
    addDefaultPrefix(nodeName);
}

XPathEnhancer::~XPathEnhancer() = default;

void XPathEnhancer::addDefaultPrefix(CComBSTR nodeName)
{
    if (nodeName.View().find(L':') == std::wstring_view::npos)
        m_expression += L"def:";
    m_expression += nodeName;
}

bool XPathEnhancer::addIndex(LONG position)
{
    if (!m_indexAllowed || !m_noPredicateYet)
        return false;
    // XPath counts from 1, so position 0 becomes [1]; widening first keeps the largest LONG from
    // overflowing.
    m_expression += (L"[" + std::to_wstring(static_cast<long long>(position) + 1) + L"]").c_str();
    m_indexAllowed = false;
    return true;
}

bool XPathEnhancer::addAttribute(CComBSTR name, const VARIANT& value)
{
    if (m_noPredicateYet) {
        if (!m_indexAllowed)
            return false;
        m_expression += L"[";
        m_noPredicateYet = false;
    } else {
        m_expression += L" and ";
    }
    CComBSTR text;
    XmlValueToText(value, text);
    m_expression += L"@";
    m_expression += name;
    m_expression += L"=";
    m_expression += XPathLiteral(text);
    return true;
}

void XPathEnhancer::GetXPath(CComBSTR& out) const
{
    // The bracket closes on the copy only, so addAttribute can still append " and " to
    // m_expression.
    out = m_expression;
    if (!m_noPredicateYet)
        out += L"]";
}
