#include "common/xmlhelperclass/CBrenkXMLMsg.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/xmlhelperclass/E_ERROR.h"
#include "common/xmlhelperclass/XMLDoc.h"
#include "common/xmlhelperclass/XPathEnhancer.h"
#include "hwdb/CAllowedListRow.h"
#include "hwdb/CAllowedValueRow.h"
#include "hwdb/CDatabaseReleaseNotesRow.h"
#include "hwdb/CDiagnosticRow.h"
#include "hwdb/CKpxDiagListRow.h"
#include "hwdb/CModulDiagListRow.h"
#include "hwdb/CModulPrmListRow.h"
#include "hwdb/CModulRow.h"
#include "hwdb/CParameterRow.h"
#include "hwdb/CSignalDiagListRow.h"
#include "hwdb/CSignalListRow.h"
#include "hwdb/CSignalPrmListRow.h"
#include "hwdb/CSignalRangeRow.h"
#include "hwdb/CSignalRow.h"
#include "hwdb/CTelegrammRow.h"
#include "hwdb/CTextRow.h"
#include "hwdb/CValueRow.h"
#include "platform/win/CodePage.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>

namespace {

constexpr std::array<LPCWSTR, CBrenkXMLMsg::TABLE_COUNT> TableNames = {
    L"Modul", L"Text", L"SignalPrmList", L"KpxDiagList", L"SignalList", L"ModulPrmList",
    L"Telegramm", L"Diagnostic", L"Parameter", L"Signal", L"SignalDiagList", L"ModulDiagList",
    L"SignalRange", L"Value", L"AllowedValue", L"AllowedList", L"DatabaseReleaseNotes",
};

constexpr LPCWSTR EmptyTableDocument = L"<?xml version=\"1.0\"?><dataroot xmlns=\"PQ_ZV7_HWDB.xsd\"/>";
constexpr LPCWSTR SelectionNamespaces = L"xmlns:def=\"PQ_ZV7_HWDB.xsd\"";

// ---------------------------------------------------------------------
// Reading a table file. Table files are small, flat documents (a root,
// rows, columns holding text or CDATA), so they are read here into a
// minimal element tree instead of going through a DOM and back to text.

struct T_NODE {
    std::wstring name;
    std::wstring text;  // the element's own character data, references resolved
    std::vector<T_NODE> children;
};

class CTableFileParser {
public:
    explicit CTableFileParser(std::wstring_view text) : m_text(text) {}

    std::optional<T_NODE> Parse()
    {
        SkipMisc();
        T_NODE root;
        if (!ParseElement(root, 0)) return std::nullopt;
        SkipMisc();
        if (m_pos != m_text.size()) return std::nullopt;
        return root;
    }

private:
    static constexpr int MaxDepth = 64;

    bool StartsWith(std::wstring_view s) const { return m_text.substr(m_pos, s.size()) == s; }
    static bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
    static bool IsNameChar(wchar_t c)
    {
        return !(IsSpace(c) || c == L'<' || c == L'>' || c == L'/' || c == L'=' || c == L'"' || c == L'\'' || c == L'&');
    }

    bool SkipPast(std::wstring_view end)
    {
        const std::size_t found = m_text.find(end, m_pos);
        if (found == std::wstring_view::npos) return false;
        m_pos = found + end.size();
        return true;
    }

    // Declaration, processing instructions, comments and blanks around the
    // root. A document type declaration is refused: no table file has one,
    // and the store never reads external definitions.
    void SkipMisc()
    {
        for (;;) {
            while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
            if (StartsWith(L"<?")) {
                if (!SkipPast(L"?>")) return;
            } else if (StartsWith(L"<!--")) {
                if (!SkipPast(L"-->")) return;
            } else {
                return;
            }
        }
    }

    bool ParseName(std::wstring& name)
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && IsNameChar(m_text[m_pos])) ++m_pos;
        name.assign(m_text.substr(start, m_pos - start));
        return !name.empty();
    }

    // Attributes of table files carry nothing the store reads (an export
    // may stamp its root); they are checked for form and passed over.
    bool SkipAttributes()
    {
        for (;;) {
            while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
            if (m_pos >= m_text.size()) return false;
            const wchar_t c = m_text[m_pos];
            if (c == L'>' || c == L'/') return true;
            std::wstring name;
            if (!ParseName(name)) return false;
            while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
            if (m_pos >= m_text.size() || m_text[m_pos] != L'=') return false;
            ++m_pos;
            while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
            if (m_pos >= m_text.size() || (m_text[m_pos] != L'"' && m_text[m_pos] != L'\'')) return false;
            const wchar_t quote = m_text[m_pos++];
            const std::size_t end = m_text.find(quote, m_pos);
            if (end == std::wstring_view::npos) return false;
            if (m_text.substr(m_pos, end - m_pos).find(L'<') != std::wstring_view::npos) return false;
            m_pos = end + 1;
        }
    }

    // One reference after its "&": the five predefined entities and
    // character references; anything else is not well-formed without a
    // document type, so the file is refused.
    bool ParseReference(std::wstring& out)
    {
        const std::size_t end = m_text.find(L';', m_pos);
        if (end == std::wstring_view::npos || end - m_pos > 12) return false;
        const std::wstring_view ref = m_text.substr(m_pos, end - m_pos);
        m_pos = end + 1;
        if (ref == L"lt") out += L'<';
        else if (ref == L"gt") out += L'>';
        else if (ref == L"amp") out += L'&';
        else if (ref == L"quot") out += L'"';
        else if (ref == L"apos") out += L'\'';
        else if (ref.size() > 1 && ref[0] == L'#') {
            const bool hex = ref[1] == L'x';
            const std::wstring digits(ref.substr(hex ? 2 : 1));
            if (digits.empty()) return false;
            unsigned long code = 0;
            for (wchar_t d : digits) {
                int v;
                if (d >= L'0' && d <= L'9') v = d - L'0';
                else if (hex && d >= L'a' && d <= L'f') v = d - L'a' + 10;
                else if (hex && d >= L'A' && d <= L'F') v = d - L'A' + 10;
                else return false;
                code = code * (hex ? 16 : 10) + static_cast<unsigned long>(v);
                if (code > 0x10FFFF) return false;
            }
            if (code == 0) return false;
            out += static_cast<wchar_t>(code);
        } else {
            return false;
        }
        return true;
    }

    bool ParseElement(T_NODE& node, int depth)
    {
        if (depth > MaxDepth || !StartsWith(L"<")) return false;
        ++m_pos;
        if (!ParseName(node.name) || !SkipAttributes()) return false;
        if (StartsWith(L"/>")) {
            m_pos += 2;
            return true;
        }
        ++m_pos;  // '>'
        for (;;) {
            if (m_pos >= m_text.size()) return false;
            const wchar_t c = m_text[m_pos];
            if (c == L'<') {
                if (StartsWith(L"</")) {
                    m_pos += 2;
                    std::wstring name;
                    if (!ParseName(name) || name != node.name) return false;
                    while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
                    if (m_pos >= m_text.size() || m_text[m_pos] != L'>') return false;
                    ++m_pos;
                    return true;
                }
                if (StartsWith(L"<![CDATA[")) {
                    m_pos += 9;
                    const std::size_t end = m_text.find(L"]]>", m_pos);
                    if (end == std::wstring_view::npos) return false;
                    node.text.append(m_text.substr(m_pos, end - m_pos));
                    m_pos = end + 3;
                } else if (StartsWith(L"<!--")) {
                    if (!SkipPast(L"-->")) return false;
                } else if (StartsWith(L"<?")) {
                    if (!SkipPast(L"?>")) return false;
                } else if (StartsWith(L"<!")) {
                    return false;
                } else {
                    node.children.emplace_back();
                    if (!ParseElement(node.children.back(), depth + 1)) return false;
                }
            } else if (c == L'&') {
                ++m_pos;
                if (!ParseReference(node.text)) return false;
            } else {
                node.text += c;
                ++m_pos;
            }
        }
    }

    std::wstring_view m_text;
    std::size_t m_pos = 0;
};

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

void AppendRow(std::wstring& out, const T_NODE& row, const std::wstring& elementName)
{
    const bool signalRange = elementName == L"SignalRange";
    out += L'<';
    out += elementName;
    out += L' ';
    std::set<std::wstring> written;
    for (const T_NODE& column : row.children) {
        // A column given twice would make the row ill-formed; the first counts.
        if (!written.insert(column.name).second) continue;
        std::wstring value = column.text;
        if (signalRange && (column.name == L"Phys0_x0025_" || column.name == L"Phys100_x0025_"))
            CBrenkXMLMsg::DecimalCommaToPoint(value);
        out += column.name;
        out += L"=\"";
        AppendAttributeValue(out, value);
        out += L"\" ";
    }
    out += L"/>\n";
}

void CollectRows(std::wstring& out, const T_NODE& parent, const std::wstring& elementName)
{
    for (const T_NODE& child : parent.children) {
        if (child.name == elementName) AppendRow(out, child, elementName);
        else CollectRows(out, child, elementName);
    }
}

// Table files are UTF-8 (the catalogue's files declare it); a file that
// declares an 8-bit encoding is read in the ANSI code page.
std::wstring DecodeFileText(const std::string& bytes)
{
    const std::size_t declEnd = bytes.rfind("?>", 200);
    std::string declaration = bytes.substr(0, declEnd == std::string::npos ? 0 : declEnd);
    for (char& c : declaration) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (declaration.find("iso-8859-1") != std::string::npos || declaration.find("windows-1252") != std::string::npos)
        return zv7::win::AnsiToWide(bytes);
    const bool bom = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    return zv7::win::Utf8ToWide(std::string_view(bytes).substr(bom ? 3 : 0));
}

bool ReadFile(const std::wstring& path, std::string& bytes)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

} // namespace

CBrenkXMLMsg::CBrenkXMLMsg(CComBSTR databaseFolder)
    : CPQXmlMsg(databaseFolder), m_databaseFolder(databaseFolder)
{
    try {
        const CComBSTR schemaPath = GetSchemaFilePath(CComBSTR(SchemaFileName));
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
    if (tableIndex < 0 || tableIndex >= TABLE_COUNT) return false;
    elementName = TableNames[static_cast<std::size_t>(tableIndex)];
    filePath = GetSchemaFilePath(CComBSTR(elementName + L".xml")).ToWString();
    return true;
}

bool CBrenkXMLMsg::LoadTable(int tableIndex, CComBSTR& converted)
{
    converted.Empty();
    if (tableIndex < 0 || tableIndex >= TABLE_COUNT) return false;
    CCriticalSectionLock lock(&m_lock);
    T_CONVERSION_CACHE& cache = m_cache[static_cast<std::size_t>(tableIndex)];
    if (cache.converted) {
        converted = cache.text;
        return true;
    }
    std::wstring path;
    std::wstring elementName;
    if (!GetTableFile(tableIndex, path, elementName)) return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) return false;
    std::string bytes;
    if (!ReadFile(path, bytes)) return false;
    if (!ConvertTableText(DecodeFileText(bytes), elementName, converted)) return false;
    cache.text = converted;
    cache.converted = true;
    return true;
}

bool CBrenkXMLMsg::ConvertTableText(const std::wstring& fileText, const std::wstring& elementName, CComBSTR& converted)
{
    const std::optional<T_NODE> root = CTableFileParser(fileText).Parse();
    if (!root) return false;
    std::wstring out;
    out.reserve(fileText.size() * 2);
    out += L"<?xml version=\"1.0\" ?>\n";
    out += L"<dataroot xmlns=\"PQ_ZV7_HWDB.xsd\">\n";
    if (root->name == elementName) AppendRow(out, *root, elementName);
    else CollectRows(out, *root, elementName);
    out += L"</dataroot>\n";
    converted = CComBSTR(out);
    return true;
}

void CBrenkXMLMsg::DecimalCommaToPoint(std::wstring& text)
{
    for (wchar_t& c : text) {
        if (c == L',') c = L'.';
    }
}

bool CBrenkXMLMsg::EnsureLoaded(E_TABLE table)
{
    const std::size_t t = static_cast<std::size_t>(table);
    if (m_loaded[t]) return true;
    CComBSTR text;
    if (!LoadTable(table, text)) return false;
    XMLDoc& document = *m_documents[t];
    if (!document.setXPathAccess(CComBSTR(SelectionNamespaces))) return false;
    if (document.loadXML(text, true) != 0) return false;
    m_loaded[t] = true;
    return true;
}

void CBrenkXMLMsg::ConvertColumns(CHWDBRow& row)
{
    for (std::size_t i = 0; i < row.GetColumnCount(); ++i) {
        CComVariant& value = row.ColumnValue(i);
        if (value.vt != VT_BSTR) continue;
        switch (row.GetColumnKind(i)) {
        case E_HWDB_COLUMN_KIND::Number:
            // A text that is no whole number stays text; the getters read it as 0.
            ::VariantChangeType(&value, &value, 0, VT_I4);
            break;
        case E_HWDB_COLUMN_KIND::Float: {
            // The decimal separator is read the same way whatever the
            // user's locale: a comma that slipped past the load counts too.
            std::wstring text = value.bstrVal ? std::wstring(value.bstrVal, ::SysStringLen(value.bstrVal)) : std::wstring();
            DecimalCommaToPoint(text);
            CComVariant point(text.c_str());
            if (SUCCEEDED(::VariantChangeType(&point, &point, 0, VT_R4))) value = point;
            break;
        }
        default:
            break;
        }
    }
}

bool CBrenkXMLMsg::Lookup(E_TABLE table, CHWDBRow* row, const T_KEYS& keys, LONG position)
{
    if (row == nullptr) return false;
    CCriticalSectionLock lock(&m_lock);
    try {
        if (row->GetTableName() != CComBSTR(TableNames[static_cast<std::size_t>(table)])) return false;
        row->Reset();
        if (!EnsureLoaded(table)) return false;
        XPathEnhancer xpath(CComBSTR(L"/"), row->GetTableName());
        for (const auto& [name, value] : keys) {
            if (!xpath.addAttribute(CComBSTR(name), value)) return false;
        }
        CComBSTR expression;
        xpath.GetXPath(expression);
        XMLDoc& document = *m_documents[static_cast<std::size_t>(table)];
        const int result = position == FirstMatch ? document.getNodeAttributes(expression, row->View())
                                                  : document.getNodeAttributesAt(position, expression, row->View());
        if (result != 0) return false;
        ConvertColumns(*row);
        return true;
    } catch (...) {
        return false;
    }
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
           Lookup(TABLE_MODUL, row, {{L"ModulTyp", CComVariant(modulTyp)}, {L"FunctionMode", CComVariant(functionMode)}},
                  position);
}

bool CBrenkXMLMsg::GetText(LONG textID, LONG language, CTextRow* row)
{
    return Lookup(TABLE_TEXT, row, {{L"TextID", CComVariant(textID)}, {L"Language", CComVariant(language)}}, FirstMatch);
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
