// Turns a gateway DTM's data into the entries of its documentation: for
// each kind of data (the central module's diagnosis overview, value
// collections, HART live list, identification and maintenance table,
// module numbers, comments, terminal picture, label-print settings, the
// DTM's identity) it appends labelled variables or pictures to lists that
// the caller owns. Labels are texts of the hardware database in the DTM's
// language; a few values are texts of the DTM's own string table.
//
// The data set builds one per documentation request, on its own thread,
// and chooses the sections, writes their headings and has the document
// built from the lists. Every operation keeps what it appended before a
// failure.
#pragma once

#include "common/xmlhelperclass/XmlLists.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/T_ID_TEXT.h"
#include "platform/com/CComBSTR.h"
#include "platform/fdt/T_IF_HLL_DATA.h"
#include "platform/win/WinTypes.h"
#include "dtmcore/T_IM_LIST_ENTRY.h"
#include "dtmcore/T_KPX_DIAGNOSIS.h"

#include <initializer_list>
#include <string>
#include <string_view>

class CLanguageResources;
class IZV7ValueList;

class CDocumentationConverter {
public:
    // Shares the caller's database connection under an entry of its own;
    // the texts are in the language of the DTM's language resources.
    // Nothing is owned.
    CDocumentationConverter(CBrenkHWDBProxy* proxy, CLanguageResources* language);
    virtual ~CDocumentationConverter();
    CDocumentationConverter(const CDocumentationConverter&) = delete;
    CDocumentationConverter& operator=(const CDocumentationConverter&) = delete;

    // The database's text of the id in the DTM's language; an unknown id or
    // a failed call gives "". Always true.
    bool GetText(LONG textId, CComBSTR* text);

    // Flags, the central module's state and every slot in a known state.
    void ConvertDiagnosisOverview(T_KPX_DIAGNOSIS diagnosis, XmlDocumentVariableList& variables);
    // One variable per visible value that can be read.
    void ConvertValueCollection(IZV7ValueList* values, XmlDocumentVariableList& variables);
    // ZV7_KPX_SLOT_COUNT records, slot 1 first: 8 variables per slot.
    void ConvertHartLiveList(const T_IF_HLL_DATA* slots, XmlDocumentVariableList& variables);
    // ZV7_IM_ENTRY_COUNT entries: one variable per valid one.
    void ConvertIMTable(const T_IM_LIST_ENTRY* entries, XmlDocumentVariableList& variables);
    void ConvertModuleNumbers(T_IM_LIST_ENTRY entry, XmlDocumentVariableList& variables);
    void ConvertComment(CComBSTR first, CComBSTR second, CComBSTR third, XmlDocumentVariableList& variables);
    void ConvertSingleComment(CComBSTR comment, XmlDocumentVariableList& variables);
    void ConvertTerminals(CComBSTR picturePath, XmlGraphicReferenceList& pictures);
    void ConvertLabelPrintSettings(CComBSTR first, CComBSTR second, CComBSTR third, CComBSTR fourth, CComBSTR fifth,
                                   XmlDocumentVariableList& variables);
    // The DTM's name, version, FDT version, maker, support address and two
    // web addresses are seven own texts from firstOwnTextId on; the
    // database's version comes third.
    void ConvertDtmIdentity(T_ID_TEXT databaseVersion, LONG firstOwnTextId, XmlDocumentVariableList& variables);

    // The database's label text with its first "%i" or "%d" placeholders
    // replaced by the numbers, in order. The text comes from a data file,
    // so it is never used as a format: every other "%" stands as it is.
    static std::wstring FormatNumbers(std::wstring_view format, std::initializer_list<LONG> numbers);

private:
    std::wstring Text(LONG textId);
    std::wstring OwnText(LONG textId);
    // The state text of a central module or slot state; false for an unknown state.
    bool StateText(LONG state, std::wstring* text);
    static void Add(XmlDocumentVariableList& variables, const std::wstring& label, std::wstring_view value);

    CBrenkHWDBProxy m_proxy;
    CLanguageResources* const m_language;
};
