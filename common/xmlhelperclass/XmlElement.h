// Common form of the element records: a header and a fixed array of
// attributes. The document layer takes any record as an XmlElementView, so
// it never depends on how a record lays out its members.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "common/xmlhelperclass/XmlAttribute.h"
#include "common/xmlhelperclass/XmlElementHeader.h"

template <std::size_t N>
struct XmlElement;

// A record as the document layer sees it: the header and all attributes of
// the record, of which the first header.count are written and read.
class XmlElementView {
public:
    template <std::size_t N>
    XmlElementView(XmlElement<N>& element) : header(element.header), attributes(element.attributes)
    {
    }
    XmlElementView(XmlElementHeader& elementHeader, std::span<XmlAttribute> elementAttributes)
        : header(elementHeader), attributes(elementAttributes)
    {
    }

    // The attributes that take part in writing and reading; a count beyond
    // the record's attributes is cut to them.
    std::span<XmlAttribute> Used() const
    {
        return attributes.first(std::min<std::size_t>(header.count, attributes.size()));
    }

    XmlElementHeader& header;
    std::span<XmlAttribute> attributes;
};

template <std::size_t N>
struct XmlElement {
    static constexpr std::size_t AttributeCapacity = N;

    XmlElement() = default;
    // The header namespace follows the tag's prefix; every attribute is used.
    explicit XmlElement(LPCWSTR tag) { Init(tag, nullptr); }
    // For the unprefixed tags that name their schema explicitly.
    XmlElement(LPCWSTR tag, LPCWSTR tagNamespace) { Init(tag, tagNamespace); }

    // The tag, prefix included, as the XPath builder needs it.
    CComBSTR GetElementName() const { return CComBSTR(header.tag); }
    // The attributes that take part in writing, as XmlElementView::Used.
    std::span<const XmlAttribute> Used() const
    {
        return std::span<const XmlAttribute>(attributes).first(std::min<std::size_t>(header.count, N));
    }

    XmlElementHeader header;
    std::array<XmlAttribute, N> attributes;

private:
    void Init(LPCWSTR tag, LPCWSTR tagNamespace)
    {
        header.tag = tag;
        header.nameSpace = tagNamespace != nullptr ? CComBSTR(tagNamespace) : XmlNamespaceOfPrefix(tag);
        header.count = static_cast<ULONG>(N);
    }
};
