// One row of a hardware database table as the queries read it: the table
// name and the row's columns, each with its name and value. The XML store
// fills a row by column name and turns the number columns into numbers; the
// derived row types add the typed getters of the columns the queries read.
//
// Header-only on purpose: the XML store (in the XML layer) fills rows of
// every table and must not need the database library to link.
#pragma once

#include "common/xmlhelperclass/XmlAttribute.h"
#include "common/xmlhelperclass/XmlElement.h"
#include "common/xmlhelperclass/XmlElementHeader.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComVariant.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

// One column of a row: its name and its value (an unprefixed attribute of
// the row's element in the store's documents).
using T_HWDB_COLUMN = XmlAttribute;

// How a column's text is read after a lookup.
enum class E_HWDB_COLUMN_KIND {
    Number,  // 32-bit signed whole number, starts as 0
    Float,  // 32-bit float (the physical values of a signal range), starts as 0
    Text,  // text, starts empty
    TextFromZero,  // text that starts as the number 0 (the bus-master configuration)
};

struct T_HWDB_COLUMN_DEF {
    LPCWSTR name;
    E_HWDB_COLUMN_KIND kind;
};

class CHWDBRow {
public:
    CHWDBRow(LPCWSTR tableName, std::initializer_list<T_HWDB_COLUMN_DEF> columns)
    {
        m_header.tag = tableName;
        m_header.count = static_cast<ULONG>(columns.size());
        m_columns.resize(columns.size());
        m_kinds.reserve(columns.size());
        std::size_t i = 0;
        for (const T_HWDB_COLUMN_DEF& def : columns) {
            m_columns[i].nameSpace = L"";
            m_columns[i++].name = def.name;
            m_kinds.push_back(def.kind);
        }
        Reset();
    }
    virtual ~CHWDBRow() = default;
    CHWDBRow(const CHWDBRow&) = default;
    CHWDBRow& operator=(const CHWDBRow&) = default;

    // The element name of the table's rows.
    const CComBSTR& GetTableName() const noexcept { return m_header.tag; }
    ULONG GetColumnCount() const noexcept { return m_header.count; }
    const CComBSTR& GetColumnName(std::size_t index) const { return m_columns.at(index).name; }
    E_HWDB_COLUMN_KIND GetColumnKind(std::size_t index) const { return m_kinds.at(index); }
    CComVariant& ColumnValue(std::size_t index) { return m_columns.at(index).value; }
    const CComVariant& ColumnValue(std::size_t index) const { return m_columns.at(index).value; }

    // Back to the values of a fresh row, so that a column the next row
    // lacks never shows the value of the row read before.
    void Reset()
    {
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            CComVariant& value = m_columns[i].value;
            switch (m_kinds[i]) {
            case E_HWDB_COLUMN_KIND::Float: value = 0.0f; break;
            case E_HWDB_COLUMN_KIND::Text: value = CComVariant(L""); break;
            default: value = 0; break;
            }
        }
    }

    // The row as an element record for the XML document layer.
    XmlElementView View() { return XmlElementView(m_header, std::span<XmlAttribute>(m_columns)); }

protected:
    // A number column: its integer, or 0 when its text is no whole number.
    LONG NumberAt(std::size_t index) const
    {
        const CComVariant& value = m_columns.at(index).value;
        if (value.vt == VT_I4)
            return value.lVal;
        CComVariant converted;
        if (SUCCEEDED(::VariantChangeType(&converted, &value, 0, VT_I4)))
            return converted.lVal;
        return 0;
    }
    float FloatAt(std::size_t index) const
    {
        const CComVariant& value = m_columns.at(index).value;
        if (value.vt == VT_R4)
            return value.fltVal;
        CComVariant converted;
        if (SUCCEEDED(::VariantChangeType(&converted, &value, 0, VT_R4)))
            return converted.fltVal;
        return 0.0f;
    }
    // A text column: a copy of its text; a column that holds no text (the
    // configuration bytes of a module row without them) gives the empty text.
    CComBSTR TextAt(std::size_t index) const
    {
        const CComVariant& value = m_columns.at(index).value;
        if (value.vt == VT_BSTR)
            return CComBSTR(std::wstring_view(value.bstrVal ? value.bstrVal : L"", ::SysStringLen(value.bstrVal)));
        return CComBSTR(L"");
    }

private:
    XmlElementHeader m_header;
    std::vector<T_HWDB_COLUMN> m_columns;
    std::vector<E_HWDB_COLUMN_KIND> m_kinds;
};
