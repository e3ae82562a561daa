// Records of elements without attributes (containers of other elements) and
// the tag text that names them at compile time.
#pragma once

#include <algorithm>
#include <cstddef>

#include "common/xmlhelperclass/XmlElement.h"

// A wide string literal usable as a template argument, so that each
// container tag gives a record type of its own.
template <std::size_t N>
struct XmlTagText {
    constexpr XmlTagText(const wchar_t (&text)[N]) { std::copy_n(text, N, value); }
    wchar_t value[N];
};

// A container whose header namespace follows the tag's prefix.
template <XmlTagText Tag>
struct XmlContainerElement : XmlElement<0> {
    XmlContainerElement() : XmlElement<0>(Tag.value) { }
};
