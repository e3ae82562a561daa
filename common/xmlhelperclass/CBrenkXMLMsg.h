// The storage layer of the hardware database server: reads the 17 table
// files of the module catalogue, turns each on first use into a document
// with one element per row and the columns as attributes, validates it
// against the catalogue's schema "PQ_ZV7_HWDB.xsd" and answers the server's
// lookups (a row by its key, or the row at a position among those with
// given column values), filling the server's row objects.
//
// One lock serialises every lookup, including the first-use load of its
// table, so a table is read and converted once per store.
//
// A keyed lookup is answered from an index of its table: the rows in file
// order and, for each set of key columns asked for, the rows of each
// combination of key texts (compared as text, "05" is not 5). The index of
// a key set is made by its first lookup and holds until the store ends; the
// row values are always read from the table's document.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/xmlhelperclass/CPQXmlMsg.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComVariant.h"
#include "platform/win/WinTypes.h"
#include "platform/xml/CXmlNode.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class XMLDoc;
class CHWDBRow;
class CModulRow;
class CTextRow;
class CSignalPrmListRow;
class CKpxDiagListRow;
class CSignalListRow;
class CModulPrmListRow;
class CTelegrammRow;
class CDiagnosticRow;
class CParameterRow;
class CSignalRow;
class CSignalDiagListRow;
class CModulDiagListRow;
class CSignalRangeRow;
class CValueRow;
class CAllowedValueRow;
class CAllowedListRow;
class CDatabaseReleaseNotesRow;

class CBrenkXMLMsg : public CPQXmlMsg {
public:
    // The tables by their index in the store.
    enum E_TABLE : int {
        TABLE_MODUL = 0,
        TABLE_TEXT,
        TABLE_SIGNALPRMLIST,
        TABLE_KPXDIAGLIST,
        TABLE_SIGNALLIST,
        TABLE_MODULPRMLIST,
        TABLE_TELEGRAMM,
        TABLE_DIAGNOSTIC,
        TABLE_PARAMETER,
        TABLE_SIGNAL,
        TABLE_SIGNALDIAGLIST,
        TABLE_MODULDIAGLIST,
        TABLE_SIGNALRANGE,
        TABLE_VALUE,
        TABLE_ALLOWEDVALUE,
        TABLE_ALLOWEDLIST,
        TABLE_DATABASERELEASENOTES,
        TABLE_COUNT
    };
    // Namespace of the converted documents, which is also the schema's file name.
    static constexpr LPCWSTR SchemaNamespace = L"PQ_ZV7_HWDB.xsd";
    static constexpr LPCWSTR SchemaFileName = L"PQ_ZV7_HWDB.xsd";

    // Throws ERR_INSTALL_PATH for an empty or missing folder and
    // ERR_CREATE_XML_DOCUMENT when the table documents cannot be made (for
    // example when the schema does not load). A folder named without a
    // closing separator is taken as if it had one. Loads no table yet.
    explicit CBrenkXMLMsg(CComBSTR databaseFolder);
    ~CBrenkXMLMsg() override;

    // The table's converted text; the file is read and converted on the
    // first successful call only. False for an index beyond the tables, a
    // missing file or one that is no well-formed table file.
    bool LoadTable(int tableIndex, CComBSTR& converted);
    // The table file's path and the element name of its rows; false for an
    // index beyond the tables.
    bool GetTableFile(int tableIndex, std::wstring& filePath, std::wstring& elementName) const;
    // Turns the text of a table file into the converted document: every
    // element named like the table is a row, its child elements the columns
    // (a column written as an empty element has the empty value). Values
    // are written with every markup character as a character reference, so
    // no value can break the document. False when the text does not load
    // (no document type or entity is ever resolved).
    static bool ConvertTableText(const std::wstring& fileText, const std::wstring& elementName, CComBSTR& converted);
    // Replaces every comma by a full stop (the physical values of a signal range).
    static void DecimalCommaToPoint(std::wstring& text);

    // Lookups: true when a row was found and read into the row object. The
    // row object is reset first, so a column the row lacks holds its
    // initial value. "At" lookups take the zero-based position among the
    // matching rows in file order, the others the first match.
    bool GetModulByID(LONG modulID, CModulRow* row);
    bool GetModulByIDAt(LONG position, LONG modulID, CModulRow* row);
    bool GetModulByHardwareNumber(LONG hardwareNumber, CModulRow* row);
    bool GetModulByTypeAt(LONG position, LONG modulTyp, CModulRow* row);
    bool GetModulByTypNrAt(LONG position, CComBSTR typNr, CModulRow* row);
    bool GetModulByTypeAndFunctionModeAt(LONG position, LONG modulTyp, LONG functionMode, CModulRow* row);
    bool GetText(LONG textID, LONG language, CTextRow* row);
    bool GetSignalPrmListAt(LONG position, LONG signalID, LONG prmVersion, CSignalPrmListRow* row);
    bool GetKpxDiagListAt(LONG position, LONG modulID, CKpxDiagListRow* row);
    bool GetSignalListEntry(LONG modulID, LONG signalNumber, CSignalListRow* row);
    bool GetSignalListAt(LONG position, LONG modulID, CSignalListRow* row);
    bool GetModulPrmListAt(LONG position, LONG modulID, LONG prmVersion, CModulPrmListRow* row);
    bool GetTelegramm(LONG telID, CTelegrammRow* row);
    bool GetDiagnostic(LONG diagID, CDiagnosticRow* row);
    bool GetParameter(LONG parameterID, CParameterRow* row);
    bool GetSignal(LONG signalID, CSignalRow* row);
    bool GetSignalDiagListAt(LONG position, LONG signalID, CSignalDiagListRow* row);
    bool GetModulDiagListAt(LONG position, LONG modulID, CModulDiagListRow* row);
    bool GetSignalRange(LONG signalRangeID, CSignalRangeRow* row);
    bool GetValue(LONG valueID, CValueRow* row);
    bool GetAllowedValue(LONG allowedValueID, CAllowedValueRow* row);
    bool GetAllowedListAt(LONG position, LONG allowedListID, CAllowedListRow* row);
    // The release-note row at place number in file order, counted from 1.
    bool GetDatabaseReleaseNotesAt(LONG number, CDatabaseReleaseNotesRow* row);

    // With true every lookup selects its rows by XPath over the table's
    // document, as the index is checked against; false (the default) goes
    // back to the index.
    void SetLookupByXPath(bool byXPath);

private:
    using T_KEYS = std::vector<std::pair<LPCWSTR, CComVariant>>;
    // Marks a lookup that takes the first match rather than a position.
    static constexpr LONG FirstMatch = -1;

    struct T_CONVERSION_CACHE {
        bool converted = false;
        CComBSTR text;
    };
    // The table's converted text as the cache keeps it, converted at the
    // first call; null when the table cannot be read. Under m_lock.
    const CComBSTR* ConvertedTable(int tableIndex);
    // A debug line naming the table's file and why it is not used.
    void ReportDamage(int tableIndex, const std::string& reason) const;
    // The rows of one set of key columns, by their key texts; positions
    // into the rows.
    struct T_KEY_INDEX {
        std::vector<std::wstring> columns;
        std::unordered_map<std::wstring, std::vector<std::size_t>> rows;
    };
    struct T_TABLE_INDEX {
        std::vector<CXmlNode> rows;
        std::vector<T_KEY_INDEX> byKeyColumns;
    };

    bool Lookup(E_TABLE table, CHWDBRow* row, const T_KEYS& keys, LONG position);
    // The node of the row that a lookup selects, or a null node.
    CXmlNode FindByIndex(E_TABLE table, const T_KEYS& keys, LONG position);
    // The index of the key columns, made on first use.
    static const T_KEY_INDEX& KeyIndex(T_TABLE_INDEX& index, const T_KEYS& keys);
    CXmlNode FindByXPath(E_TABLE table, const CComBSTR& rowTag, const T_KEYS& keys, LONG position);
    // Loads and validates the table's document on first use; false leaves
    // it unloaded, so that the next lookup tries again.
    bool EnsureLoaded(E_TABLE table);
    // Fills the row's columns from the attributes of its node.
    void ReadColumns(const CXmlNode& node, CHWDBRow& row);
    static void ConvertColumns(CHWDBRow& row);

    std::array<std::unique_ptr<XMLDoc>, TABLE_COUNT> m_documents;
    std::array<bool, TABLE_COUNT> m_loaded{};
    CComBSTR m_databaseFolder;
    CCriticalSection m_lock;
    std::array<T_CONVERSION_CACHE, TABLE_COUNT> m_cache;
    std::array<T_TABLE_INDEX, TABLE_COUNT> m_indexes;
    bool m_lookupByXPath = false;
    // Scratch space of ReadColumns, kept so that lookups allocate little.
    std::vector<std::pair<std::wstring, std::wstring>> m_attributeTexts;
    std::vector<bool> m_columnTaken;
    std::wstring m_wantedKey;
};
