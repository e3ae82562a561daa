#include "common/xmlhelperclass/CBrenkXMLMsg.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/xmlhelperclass/E_ERROR.h"
#include "common/xmlhelperclass/XMLDoc.h"
#include "common/xmlhelperclass/XPathEnhancer.h"
#include "common/xmlhelperclass/XmlValueText.h"
#include "platform/com/LocalServerFailure.h"
#include "platform/com/ServerLibraryTrust.h"
#include "common/xmlhelperclass/CAllowedListRow.h"
#include "common/xmlhelperclass/CAllowedValueRow.h"
#include "common/xmlhelperclass/CDatabaseReleaseNotesRow.h"
#include "common/xmlhelperclass/CDiagnosticRow.h"
#include "common/xmlhelperclass/CKpxDiagListRow.h"
#include "common/xmlhelperclass/CModulDiagListRow.h"
#include "common/xmlhelperclass/CModulPrmListRow.h"
#include "common/xmlhelperclass/CModulRow.h"
#include "common/xmlhelperclass/CParameterRow.h"
#include "common/xmlhelperclass/CSignalDiagListRow.h"
#include "common/xmlhelperclass/CSignalListRow.h"
#include "common/xmlhelperclass/CSignalPrmListRow.h"
#include "common/xmlhelperclass/CSignalRangeRow.h"
#include "common/xmlhelperclass/CSignalRow.h"
#include "common/xmlhelperclass/CTelegrammRow.h"
#include "common/xmlhelperclass/CTextRow.h"
#include "common/xmlhelperclass/CValueRow.h"
#include "platform/win/CodePage.h"
#include "platform/win/DebugOutput.h"
#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlNamedNodeMap.h"
#include "platform/xml/CXmlNode.h"
#include "platform/xml/CXmlNodeList.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <filesystem>
#include <memory>
#include <vector>
#include <string_view>
#include <system_error>

namespace {

constexpr std::array<LPCWSTR, CBrenkXMLMsg::TABLE_COUNT> TableNames = {
    L"Modul",       L"Text",       L"SignalPrmList", L"KpxDiagList", L"SignalList",           L"ModulPrmList",
    L"Telegramm",   L"Diagnostic", L"Parameter",     L"Signal",      L"SignalDiagList",       L"ModulDiagList",
    L"SignalRange", L"Value",      L"AllowedValue",  L"AllowedList", L"DatabaseReleaseNotes",
};

// The columns that name one row of a table.
struct T_UNIQUE_KEY {
    CBrenkXMLMsg::E_TABLE table;
    std::array<LPCWSTR, 2> columns;
};
constexpr T_UNIQUE_KEY UniqueKeys[] = {
    {CBrenkXMLMsg::TABLE_MODUL, {L"ModulID", nullptr}},
    {CBrenkXMLMsg::TABLE_MODUL, {L"HardwareNumber", nullptr}},
    {CBrenkXMLMsg::TABLE_TELEGRAMM, {L"TelID", nullptr}},
    {CBrenkXMLMsg::TABLE_DIAGNOSTIC, {L"DiagID", nullptr}},
    {CBrenkXMLMsg::TABLE_PARAMETER, {L"ParameterID", nullptr}},
    {CBrenkXMLMsg::TABLE_SIGNAL, {L"SignalID", nullptr}},
    {CBrenkXMLMsg::TABLE_SIGNALRANGE, {L"SignalRangeID", nullptr}},
    {CBrenkXMLMsg::TABLE_VALUE, {L"ValueID", nullptr}},
    {CBrenkXMLMsg::TABLE_ALLOWEDVALUE, {L"AllowedValueID", nullptr}},
};

constexpr LPCWSTR EmptyTableDocument = L"<?xml version=\"1.0\"?><dataroot xmlns=\"PQ_ZV7_HWDB.xsd\"/>";
constexpr LPCWSTR SelectionNamespaces = L"xmlns:def=\"PQ_ZV7_HWDB.xsd\"";

// Every character that could end an attribute value or open markup, and
// the line breaks and tabs that attribute normalisation would flatten, as a
// character reference.
void AppendAttributeValue(std::wstring& out, const std::wstring& value)
{
    for (wchar_t c : value) {
        switch (c) {
        case L'"': out += L"&#34;"; break;
        case L'<': out += L"&#60;"; break;
        case L'>': out += L"&#62;"; break;
        case L'&': out += L"&#38;"; break;
        case L'\t': out += L"&#9;"; break;
        case L'\n': out += L"&#10;"; break;
        case L'\r': out += L"&#13;"; break;
        default: out += c; break;
        }
    }
}

// An entity of the file's own declarations is not substituted (the table
// files are outside input), so a value using one would read as empty, and
// an entity between columns would hide the columns it stands for.
bool HoldsEntityReference(const CXmlNode& node)
{
    const CXmlNodeList children = node.childNodes();
    for (LONG i = 0; i < children.length(); ++i) {
        const CXmlNode child = children.item(i);
        if (child.nodeType() == NODE_ENTITY_REFERENCE)
            return true;
        if (child.nodeType() == NODE_ELEMENT && HoldsEntityReference(child))
            return true;
    }
    return false;
}

// Each child element of the row is a column; its value is its text, CDATA
// sections included (a column written as an empty element has the empty
// value, and the row keeps its later columns). False for a row whose
// values cannot be told (an entity in it).
bool AppendRow(std::wstring& out, const CXmlNode& row, const std::wstring& elementName)
{
    if (HoldsEntityReference(row)) {
        ::OutputDebugStringA(("ERROR: CBrenkXMLMsg: a row of table " + zv7::win::WideToUtf8(elementName) +
                              " uses an entity; the table is not read")
                                 .c_str());
        return false;
    }
    const bool signalRange = elementName == L"SignalRange";
    out += L'<';
    out += elementName;
    out += L' ';
    // A row has a handful of columns: the names written so far are looked
    // through in turn, in a list kept from row to row.
    thread_local std::vector<std::wstring> written;
    std::size_t writtenCount = 0;
    for (CXmlNode column = row.firstChild(); !column.isNull(); column = column.nextSibling()) {
        if (column.nodeType() != NODE_ELEMENT)
            continue;
        // A column given twice would make the row ill-formed; the first counts.
        std::wstring name = column.nodeName();
        if (std::find(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(writtenCount), name) !=
            written.begin() + static_cast<std::ptrdiff_t>(writtenCount))
            continue;
        if (writtenCount == written.size())
            written.emplace_back();
        written[writtenCount++].assign(name);
        std::wstring value = column.text();
        if (signalRange && (name == L"Phys0_x0025_" || name == L"Phys100_x0025_"))
            CBrenkXMLMsg::DecimalCommaToPoint(value);
        out += name;
        out += L"=\"";
        AppendAttributeValue(out, value);
        out += L"\" ";
    }
    out += L"/>\n";
    return true;
}

// Rows are the elements named like the table, wherever the export put them;
// an entity outside the rows may stand for rows and refuses the table, too.
bool CollectRows(std::wstring& out, const CXmlNode& parent, const std::wstring& elementName)
{
    const CXmlNodeList children = parent.childNodes();
    for (LONG i = 0; i < children.length(); ++i) {
        const CXmlNode child = children.item(i);
        if (child.nodeType() == NODE_ENTITY_REFERENCE) {
            ::OutputDebugStringA(("ERROR: CBrenkXMLMsg: table " + zv7::win::WideToUtf8(elementName) +
                                  " uses an entity; the table is not read")
                                     .c_str());
            return false;
        }
        if (child.nodeType() != NODE_ELEMENT)
            continue;
        const bool appended =
            child.nodeName() == elementName ? AppendRow(out, child, elementName) : CollectRows(out, child, elementName);
        if (!appended)
            return false;
    }
    return true;
}

bool ConvertDocument(const CXmlDocument& document, const std::wstring& elementName, std::size_t sizeHint,
                     CComBSTR& converted)
{
    const CXmlNode root = document.documentElement();
    if (root.isNull())
        return false;
    std::wstring out;
    out.reserve(sizeHint * 2);
    out += L"<?xml version=\"1.0\" ?>\n";
    out += L"<dataroot xmlns=\"PQ_ZV7_HWDB.xsd\">\n";
    const bool complete =
        root.nodeName() == elementName ? AppendRow(out, root, elementName) : CollectRows(out, root, elementName);
    if (!complete)
        return false;
    out += L"</dataroot>\n";
    converted.Attach(::SysAllocStringLen(out.data(), static_cast<UINT>(out.size())));
    return converted.m_str != nullptr;
}

// A document object for a table file, as the layer's documents are made.
CXmlDocument NewTableFileDocument()
{
    CXmlDocument document = CXmlDocument::create();
    if (document.isNull()) {
        ::OutputDebugStringA("ERROR: XMLDoc::XMLDoc createInstance failed");
        return document;
    }
    document.setAsync(false);
    document.setValidateOnParse(false);
    document.setResolveExternals(false);
    // A column of blanks only is a value too.
    document.setPreserveWhiteSpace(true);
    return document;
}

// The catalogue's files are trusted as the library beside which its folder
// lies: each of them and every folder up to the library's belongs to the
// user or root and nobody else may write it.
bool IsTrustedCatalogueFile(const CComBSTR& catalogueFolder, const std::wstring& file, std::string* why)
{
    std::error_code code;
    std::filesystem::path folder =
        std::filesystem::absolute(std::filesystem::path(zv7::win::WideToUtf8(catalogueFolder.ToWString())), code)
            .lexically_normal();
    if (!folder.has_filename())
        folder = folder.parent_path();
    return zv7::com::IsTrustedLibraryPath(folder.parent_path().string(), zv7::win::WideToUtf8(file), why);
}

}  // namespace

CBrenkXMLMsg::CBrenkXMLMsg(CComBSTR databaseFolder) : CPQXmlMsg(databaseFolder), m_databaseFolder(databaseFolder)
{
    const CComBSTR schemaPath = GetSchemaFilePath(CComBSTR(SchemaFileName));
    // A missing schema is the documents' to report; one that others may
    // have changed is not read.
    std::string why;
    std::error_code missing;
    if (std::filesystem::exists(std::filesystem::path(zv7::win::WideToUtf8(schemaPath.ToWString())), missing) &&
        !IsTrustedCatalogueFile(m_schemaFolder, schemaPath.ToWString(), &why)) {
        const std::string text = "the hardware catalogue's schema \"" + zv7::win::WideToUtf8(schemaPath.ToWString()) +
                                 "\" is not used: " + why;
        ::OutputDebugStringA(("ERROR: " + text + "\n").c_str());
        zv7::com::SetLocalServerCallFailure(text);
        throw ERR_CREATE_XML_DOCUMENT;
    }
    try {
        for (std::unique_ptr<XMLDoc>& document : m_documents) {
            document = std::make_unique<XMLDoc>(CComBSTR(EmptyTableDocument), CComBSTR(SchemaNamespace), schemaPath,
                                                CComBSTR(SelectionNamespaces), false);
        }
    } catch (...) {
        throw ERR_CREATE_XML_DOCUMENT;
    }
}

CBrenkXMLMsg::~CBrenkXMLMsg() = default;

bool CBrenkXMLMsg::GetTableFile(int tableIndex, std::wstring& filePath, std::wstring& elementName) const
{
    if (tableIndex < 0 || tableIndex >= TABLE_COUNT)
        return false;
    elementName = TableNames[static_cast<std::size_t>(tableIndex)];
    filePath = GetSchemaFilePath(CComBSTR(elementName + L".xml")).ToWString();
    return true;
}

bool CBrenkXMLMsg::LoadTable(int tableIndex, CComBSTR& converted)
{
    converted.Empty();
    if (tableIndex < 0 || tableIndex >= TABLE_COUNT)
        return false;
    CCriticalSectionLock lock(&m_lock);
    const CComBSTR* text = ConvertedTable(tableIndex);
    if (text == nullptr)
        return false;
    converted = *text;
    return true;
}

void CBrenkXMLMsg::ReportDamage(int tableIndex, const std::string& reason) const
{
    std::wstring path;
    std::wstring elementName;
    GetTableFile(tableIndex, path, elementName);
    const std::string text =
        "the hardware catalogue's table \"" + zv7::win::WideToUtf8(path) + "\" is not used: " + reason;
    ::OutputDebugStringA(("ERROR: " + text + "\n").c_str());
    // In the catalogue server the reason goes back with the failed call's answer.
    zv7::com::SetLocalServerCallFailure(text);
}

const CComBSTR* CBrenkXMLMsg::ConvertedTable(int tableIndex)
{
    T_CONVERSION_CACHE& cache = m_cache[static_cast<std::size_t>(tableIndex)];
    if (cache.converted)
        return std::addressof(cache.text);
    std::wstring path;
    std::wstring elementName;
    if (!GetTableFile(tableIndex, path, elementName))
        return nullptr;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), error);
    if (error || !std::filesystem::is_regular_file(std::filesystem::path(path), error)) {
        ReportDamage(tableIndex, "it is missing or no file");
        return nullptr;
    }
    // Asked at each read: a folder opened to others since an earlier table
    // was read is caught here.
    std::string why;
    if (!IsTrustedCatalogueFile(m_schemaFolder, path, &why)) {
        ReportDamage(tableIndex, why);
        return nullptr;
    }
    CXmlDocument document = NewTableFileDocument();
    if (document.isNull() || !document.load(path.c_str())) {
        ReportDamage(tableIndex, "it is no well-formed XML file");
        return nullptr;
    }
    if (!ConvertDocument(document, elementName, static_cast<std::size_t>(size), cache.text)) {
        ReportDamage(tableIndex, "its rows cannot be read");
        return nullptr;
    }
    cache.converted = true;
    return std::addressof(cache.text);
}

bool CBrenkXMLMsg::ConvertTableText(const std::wstring& fileText, const std::wstring& elementName, CComBSTR& converted)
{
    CXmlDocument document = NewTableFileDocument();
    return !document.isNull() && document.loadXML(fileText.c_str()) &&
           ConvertDocument(document, elementName, fileText.size(), converted);
}

void CBrenkXMLMsg::DecimalCommaToPoint(std::wstring& text)
{
    for (wchar_t& c : text) {
        if (c == L',')
            c = L'.';
    }
}

bool CBrenkXMLMsg::EnsureLoaded(E_TABLE table)
{
    const std::size_t t = static_cast<std::size_t>(table);
    if (m_loaded[t])
        return true;
    // The converted text is parsed where the cache keeps it: a large table's
    // text is not copied on the way.
    CCriticalSectionLock lock(&m_lock);
    const CComBSTR* text = ConvertedTable(static_cast<int>(t));
    if (text == nullptr)
        return false;
    XMLDoc& document = *m_documents[t];
    if (!document.setXPathAccess(CComBSTR(SelectionNamespaces)))
        return false;
    if (document.loadXML(*text, true) != 0) {
        ReportDamage(static_cast<int>(t), "its rows do not match the catalogue's schema");
        return false;
    }
    // The rows in file order, as the XPath of a lookup selects them.
    const CXmlNodeList rows = document.document().selectNodes((std::wstring(L"//def:") + TableNames[t]).c_str());
    T_TABLE_INDEX& index = m_indexes[t];
    index = T_TABLE_INDEX();
    index.rows.reserve(static_cast<std::size_t>(rows.length()));
    for (LONG i = 0; i < rows.length(); ++i)
        index.rows.push_back(rows.item(i));
    // An id that names two rows makes every lookup of it a guess: the
    // table is refused.
    for (const T_UNIQUE_KEY& unique : UniqueKeys) {
        if (unique.table != table)
            continue;
        T_KEYS keys;
        for (LPCWSTR column : unique.columns)
            if (column)
                keys.emplace_back(column, CComVariant());
        for (const auto& [key, at] : KeyIndex(index, keys).rows) {
            if (at.size() < 2)
                continue;
            std::string columns;
            for (const auto& column : keys)
                columns += (columns.empty() ? "" : " and ") + zv7::win::WideToUtf8(column.first) + " " +
                           zv7::win::WideToUtf8(index.rows[at[0]].attributes().getNamedItem(column.first).nodeValue());
            ReportDamage(static_cast<int>(t), "rows " + std::to_string(at[0] + 1) + " and " +
                                                  std::to_string(at[1] + 1) + " share " + columns);
            index = T_TABLE_INDEX();
            return false;
        }
    }
    m_loaded[t] = true;
    return true;
}

void CBrenkXMLMsg::ConvertColumns(CHWDBRow& row)
{
    for (std::size_t i = 0; i < row.GetColumnCount(); ++i) {
        CComVariant& value = row.ColumnValue(i);
        if (value.vt != VT_BSTR)
            continue;
        switch (row.GetColumnKind(i)) {
        case E_HWDB_COLUMN_KIND::Number:
            // A text that is no whole number stays text; the getters read it as 0.
            ::VariantChangeType(&value, &value, 0, VT_I4);
            break;
        case E_HWDB_COLUMN_KIND::Float: {
            // The decimal separator is read the same way whatever the
            // user's locale: a comma that slipped past the load counts too.
            std::wstring text =
                value.bstrVal ? std::wstring(value.bstrVal, ::SysStringLen(value.bstrVal)) : std::wstring();
            DecimalCommaToPoint(text);
            CComVariant point(text.c_str());
            if (SUCCEEDED(::VariantChangeType(&point, &point, 0, VT_R4)))
                value = point;
            break;
        }
        default: break;
        }
    }
}

CXmlNode CBrenkXMLMsg::FindByXPath(E_TABLE table, const CComBSTR& rowTag, const T_KEYS& keys, LONG position)
{
    XPathEnhancer xpath(CComBSTR(L"/"), rowTag);
    for (const auto& [name, value] : keys) {
        if (!xpath.addAttribute(CComBSTR(name), value))
            return {};
    }
    CComBSTR expression;
    xpath.GetXPath(expression);
    const CXmlDocument& document = m_documents[static_cast<std::size_t>(table)]->document();
    if (position == FirstMatch)
        return document.selectSingleNode(expression.m_str);
    const CXmlNodeList nodes = document.selectNodes(expression.m_str);
    return position >= 0 && position < nodes.length() ? nodes.item(position) : CXmlNode();
}

namespace {

// One text for a combination of key texts; each part is prefixed by its
// length, so no two combinations give the same text.
void AppendKeyPart(std::wstring& key, std::wstring_view part)
{
    key += std::to_wstring(part.size());
    key += L':';
    key += part;
}

// The key value as AppendKeyPart takes its text: the text an XPath
// comparison would take (a whole number's decimal digits).
void AppendKeyValue(std::wstring& key, const VARIANT& value)
{
    if (value.vt == VT_I4) {
        wchar_t digits[16];
        std::size_t at = std::size(digits);
        long long number = value.lVal;
        const bool negative = number < 0;
        if (negative)
            number = -number;
        do {
            digits[--at] = static_cast<wchar_t>(L'0' + number % 10);
            number /= 10;
        } while (number != 0);
        if (negative)
            digits[--at] = L'-';
        AppendKeyPart(key, std::wstring_view(digits + at, std::size(digits) - at));
        return;
    }
    CComBSTR text;
    XmlValueToText(value, text);
    AppendKeyPart(key, text.View());
}

}  // namespace

const CBrenkXMLMsg::T_KEY_INDEX& CBrenkXMLMsg::KeyIndex(T_TABLE_INDEX& index, const T_KEYS& keys)
{
    for (const T_KEY_INDEX& made : index.byKeyColumns) {
        if (made.columns.size() == keys.size() &&
            std::equal(made.columns.begin(), made.columns.end(), keys.begin(),
                       [](const std::wstring& column, const auto& key) { return column == key.first; }))
            return made;
    }
    // First lookup by these columns: every row that has all of them.
    T_KEY_INDEX made;
    for (const auto& key : keys)
        made.columns.emplace_back(key.first);
    for (std::size_t row = 0; row < index.rows.size(); ++row) {
        const CXmlNamedNodeMap attributes = index.rows[row].attributes();
        std::wstring key;
        bool complete = true;
        for (const std::wstring& column : made.columns) {
            const CXmlNode attribute = attributes.getNamedItem(column);
            if (attribute.isNull()) {
                complete = false;
                break;
            }
            AppendKeyPart(key, attribute.nodeValue());
        }
        if (complete)
            made.rows[key].push_back(row);
    }
    index.byKeyColumns.push_back(std::move(made));
    return index.byKeyColumns.back();
}

CXmlNode CBrenkXMLMsg::FindByIndex(E_TABLE table, const T_KEYS& keys, LONG position)
{
    if (position < FirstMatch)
        return {};
    T_TABLE_INDEX& index = m_indexes[static_cast<std::size_t>(table)];
    const std::size_t at = position == FirstMatch ? 0 : static_cast<std::size_t>(position);
    if (keys.empty())
        return at < index.rows.size() ? index.rows[at] : CXmlNode();

    const T_KEY_INDEX& byKey = KeyIndex(index, keys);
    m_wantedKey.clear();
    for (const auto& key : keys)
        AppendKeyValue(m_wantedKey, key.second);
    const auto rows = byKey.rows.find(m_wantedKey);
    if (rows == byKey.rows.end() || at >= rows->second.size())
        return {};
    return index.rows[rows->second[at]];
}

bool CBrenkXMLMsg::Lookup(E_TABLE table, CHWDBRow* row, const T_KEYS& keys, LONG position)
{
    if (row == nullptr)
        return false;
    CCriticalSectionLock lock(&m_lock);
    try {
        if (row->GetTableName().View() != TableNames[static_cast<std::size_t>(table)])
            return false;
        row->Reset();
        if (!EnsureLoaded(table))
            return false;
        const CXmlNode node = m_lookupByXPath ? FindByXPath(table, row->GetTableName(), keys, position)
                                              : FindByIndex(table, keys, position);
        if (node.isNull())
            return false;
        ReadColumns(node, *row);
        ConvertColumns(*row);
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

// A number column written as plain decimal digits (at most nine, with an
// optional minus) is read here; any other text goes through the variant
// conversion, which gives the same number for these.
bool ReadPlainNumber(std::wstring_view text, LONG& number)
{
    const bool negative = !text.empty() && text.front() == L'-';
    if (negative)
        text.remove_prefix(1);
    if (text.empty() || text.size() > 9)
        return false;
    LONG value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + (c - L'0');
    }
    number = negative ? -value : value;
    return true;
}

}  // namespace

void CBrenkXMLMsg::ReadColumns(const CXmlNode& node, CHWDBRow& row)
{
    // Each column takes the row's attribute of its name (the first, should
    // a row hold one twice); a column the row lacks keeps its initial value.
    node.attributeTexts(m_attributeTexts);
    m_columnTaken.assign(row.GetColumnCount(), false);
    for (const auto& [name, value] : m_attributeTexts) {
        for (std::size_t i = 0; i < row.GetColumnCount(); ++i) {
            if (m_columnTaken[i] || row.GetColumnName(i).View() != name)
                continue;
            LONG number = 0;
            if (row.GetColumnKind(i) == E_HWDB_COLUMN_KIND::Number && ReadPlainNumber(value, number))
                row.ColumnValue(i) = number;
            else
                row.ColumnValue(i) = CComBSTR(value);
            m_columnTaken[i] = true;
            break;
        }
    }
}

void CBrenkXMLMsg::SetLookupByXPath(bool byXPath)
{
    CCriticalSectionLock lock(&m_lock);
    m_lookupByXPath = byXPath;
}

bool CBrenkXMLMsg::GetModulByID(LONG modulID, CModulRow* row)
{
    return Lookup(TABLE_MODUL, row, {{L"ModulID", CComVariant(modulID)}}, FirstMatch);
}

bool CBrenkXMLMsg::GetModulByIDAt(LONG position, LONG modulID, CModulRow* row)
{
    return position >= 0 && Lookup(TABLE_MODUL, row, {{L"ModulID", CComVariant(modulID)}}, position);
}

bool CBrenkXMLMsg::GetModulByHardwareNumber(LONG hardwareNumber, CModulRow* row)
{
    return Lookup(TABLE_MODUL, row, {{L"HardwareNumber", CComVariant(hardwareNumber)}}, FirstMatch);
}

bool CBrenkXMLMsg::GetModulByTypeAt(LONG position, LONG modulTyp, CModulRow* row)
{
    return position >= 0 && Lookup(TABLE_MODUL, row, {{L"ModulTyp", CComVariant(modulTyp)}}, position);
}

bool CBrenkXMLMsg::GetModulByTypNrAt(LONG position, CComBSTR typNr, CModulRow* row)
{
    return position >= 0 && Lookup(TABLE_MODUL, row, {{L"TypNr", CComVariant(typNr)}}, position);
}

bool CBrenkXMLMsg::GetModulByTypeAndFunctionModeAt(LONG position, LONG modulTyp, LONG functionMode, CModulRow* row)
{
    return position >= 0 &&
           Lookup(TABLE_MODUL, row,
                  {{L"ModulTyp", CComVariant(modulTyp)}, {L"FunctionMode", CComVariant(functionMode)}}, position);
}

bool CBrenkXMLMsg::GetText(LONG textID, LONG language, CTextRow* row)
{
    return Lookup(TABLE_TEXT, row, {{L"TextID", CComVariant(textID)}, {L"Language", CComVariant(language)}},
                  FirstMatch);
}

bool CBrenkXMLMsg::GetSignalPrmListAt(LONG position, LONG signalID, LONG prmVersion, CSignalPrmListRow* row)
{
    return position >= 0 &&
           Lookup(TABLE_SIGNALPRMLIST, row,
                  {{L"SignalID", CComVariant(signalID)}, {L"PrmVersion", CComVariant(prmVersion)}}, position);
}

bool CBrenkXMLMsg::GetKpxDiagListAt(LONG position, LONG modulID, CKpxDiagListRow* row)
{
    return position >= 0 && Lookup(TABLE_KPXDIAGLIST, row, {{L"ModulID", CComVariant(modulID)}}, position);
}

bool CBrenkXMLMsg::GetSignalListEntry(LONG modulID, LONG signalNumber, CSignalListRow* row)
{
    return Lookup(TABLE_SIGNALLIST, row,
                  {{L"ModulID", CComVariant(modulID)}, {L"SignalNumber", CComVariant(signalNumber)}}, FirstMatch);
}

bool CBrenkXMLMsg::GetSignalListAt(LONG position, LONG modulID, CSignalListRow* row)
{
    return position >= 0 && Lookup(TABLE_SIGNALLIST, row, {{L"ModulID", CComVariant(modulID)}}, position);
}

bool CBrenkXMLMsg::GetModulPrmListAt(LONG position, LONG modulID, LONG prmVersion, CModulPrmListRow* row)
{
    return position >= 0 &&
           Lookup(TABLE_MODULPRMLIST, row,
                  {{L"ModulID", CComVariant(modulID)}, {L"PrmVersion", CComVariant(prmVersion)}}, position);
}

bool CBrenkXMLMsg::GetTelegramm(LONG telID, CTelegrammRow* row)
{
    return Lookup(TABLE_TELEGRAMM, row, {{L"TelID", CComVariant(telID)}}, FirstMatch);
}

bool CBrenkXMLMsg::GetDiagnostic(LONG diagID, CDiagnosticRow* row)
{
    return Lookup(TABLE_DIAGNOSTIC, row, {{L"DiagID", CComVariant(diagID)}}, FirstMatch);
}

bool CBrenkXMLMsg::GetParameter(LONG parameterID, CParameterRow* row)
{
    return Lookup(TABLE_PARAMETER, row, {{L"ParameterID", CComVariant(parameterID)}}, FirstMatch);
}

bool CBrenkXMLMsg::GetSignal(LONG signalID, CSignalRow* row)
{
    return Lookup(TABLE_SIGNAL, row, {{L"SignalID", CComVariant(signalID)}}, FirstMatch);
}

bool CBrenkXMLMsg::GetSignalDiagListAt(LONG position, LONG signalID, CSignalDiagListRow* row)
{
    return position >= 0 && Lookup(TABLE_SIGNALDIAGLIST, row, {{L"SignalID", CComVariant(signalID)}}, position);
}

bool CBrenkXMLMsg::GetModulDiagListAt(LONG position, LONG modulID, CModulDiagListRow* row)
{
    return position >= 0 && Lookup(TABLE_MODULDIAGLIST, row, {{L"ModulID", CComVariant(modulID)}}, position);
}

bool CBrenkXMLMsg::GetSignalRange(LONG signalRangeID, CSignalRangeRow* row)
{
    return Lookup(TABLE_SIGNALRANGE, row, {{L"SignalRangeID", CComVariant(signalRangeID)}}, FirstMatch);
}

bool CBrenkXMLMsg::GetValue(LONG valueID, CValueRow* row)
{
    return Lookup(TABLE_VALUE, row, {{L"ValueID", CComVariant(valueID)}}, FirstMatch);
}

bool CBrenkXMLMsg::GetAllowedValue(LONG allowedValueID, CAllowedValueRow* row)
{
    return Lookup(TABLE_ALLOWEDVALUE, row, {{L"AllowedValueID", CComVariant(allowedValueID)}}, FirstMatch);
}

bool CBrenkXMLMsg::GetAllowedListAt(LONG position, LONG allowedListID, CAllowedListRow* row)
{
    return position >= 0 && Lookup(TABLE_ALLOWEDLIST, row, {{L"AllowedListID", CComVariant(allowedListID)}}, position);
}

bool CBrenkXMLMsg::GetDatabaseReleaseNotesAt(LONG number, CDatabaseReleaseNotesRow* row)
{
    // The one lookup without a key: the row at its place in the file.
    return number >= 1 && Lookup(TABLE_DATABASERELEASENOTES, row, {}, number - 1);
}
