// The central module's data set: its documentation, one section per DTM
// function or all of them for the station's whole documentation.
#include "kpxdtm/CKPXParameter.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CDocumentationConverter.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/ModuleFileInformation.h"
#include "kpxdtm/CKPXInformation.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/fdt/IFrameEvents.h"
#include "servicebus/CZV7ServiceBusHLL.h"
#include "servicebus/CZV7ServiceBusIM.h"
#include "servicebus/CZV7ValueCollection.h"

#include <algorithm>
#include <memory>
#include <initializer_list>

namespace {

// Stands for no single function: as a functionId it selects every row of Sections.
constexpr LONG WholeDocumentation = 5000;
constexpr const wchar_t* WholeTitle = L"Brenk-ZV7";

enum class Section {
    Diagnosis,
    Values,
    Parameters,
    HartLiveList,
    IMTable,
    Comments,
    Terminals,
    LabelSettings,
    Identity
};

// One row of the table that drives the documentation. The heading is a text id, looked up first in
// the catalogue and then through the converter. An initializer_list does not own its numbers; they
// live as long as the static table they are written in, so a row should not be built from a
// temporary list.
struct T_SECTION {
    Section section;
    LONG heading;
    std::initializer_list<LONG> functionIds;
};

// The order of the rows is the order of the sections in the whole documentation, which is why 1009
// comes before 1001. The functions 1002 and 1003 share one section. A new section needs a row here
// and a case in GetDocumentation.
const T_SECTION Sections[] = {
    {Section::Diagnosis, 22103, {1009}},        {Section::Values, 22104, {1001}},
    {Section::Parameters, 22105, {1002, 1003}}, {Section::HartLiveList, 22106, {1004}},
    {Section::IMTable, 22107, {1005}},          {Section::Comments, 22108, {1006}},
    {Section::Terminals, 22109, {1007}},        {Section::LabelSettings, 22110, {1008}},
    {Section::Identity, 22111, {1000}},
};

// For example, 1003 selects the parameters alone, 5000 selects every row, and an id found in no
// row selects nothing. PrintDocumentation uses that last case to refuse unknown ids.
bool Selects(const T_SECTION& section, LONG functionId)
{
    return functionId == WholeDocumentation ||
           std::find(section.functionIds.begin(), section.functionIds.end(), functionId) != section.functionIds.end();
}

}  // namespace

// What the station told at its last reads, without reading it again.
bool CKPXParameter::GetStationLiveListRecord(ULONG slotIndex, T_IF_HLL_DATA* record)
{
    // The index counts from 0, unlike the slot numbers of GetHartLiveList. False means a null
    // target, no live list object or no record for that slot.
    return record && m_liveList && m_liveList->GetSlotRecord(slotIndex, record);
}

bool CKPXParameter::GetStationIMEntry(ULONG index, T_IM_LIST_ENTRY* entry)
{
    return entry && m_identification && m_identification->GetEntry(index, entry);
}

// Collects rows and pictures from the selected sections and lets the XML helper make one document
// of them. An id without a section is not refused here and gives a document with title and version
// information but no rows. On success the caller owns the BSTR; on failure the target stays as it
// was.
bool CKPXParameter::GetDocumentation(LONG functionId, const T_VERSION_INFO& version, BSTR* document)
{
    if (!document)
        return false;
    try {
        FDTXMLMsg* xmlMsg = GetXmlMsg();
        if (!xmlMsg)
            return false;
        VersionInformationElement information(
            version.name.m_str ? version.name.m_str : L"", version.vendor.m_str ? version.vendor.m_str : L"",
            version.version.m_str ? version.version.m_str : L"", version.date.m_str ? version.date.m_str : L"");
        CComBSTR title(WholeTitle);
        XmlDocumentVariableList rows;
        XmlGraphicReferenceList pictures;
        CDocumentationConverter converter(m_database.get(), GetLanguageResources());
        for (const T_SECTION& section : Sections) {
            if (!Selects(section, functionId))
                continue;
            T_HWDB_TEXT heading;
            GetHwdbText(section.heading, &heading);
            // The catalogue may lack the heading or be absent altogether; the converter then
            // supplies the text for the same id.
            if (!heading.found)
                converter.GetText(section.heading, std::addressof(heading.text));
            // In the whole documentation the title stays WholeTitle and each heading becomes a row
            // ahead of its section. For a single function the heading replaces the title, so no
            // heading row is added.
            if (functionId == WholeDocumentation)
                rows.Append(DocumentVariableElement(L"", heading.text.m_str ? heading.text.m_str : L""));
            else
                title = heading.text;
            switch (section.section) {
            case Section::Diagnosis: {
                // Zeroed first, because the status is not looked at and the converter is given the
                // record even after a failed read. A successful read also sets m_newData, so
                // making this section can show up as changed in the next GetStatus.
                T_KPX_DIAGNOSIS diagnosis{};
                LONG status = 0;
                ReadKpxDiagnosis(&diagnosis, &status);
                converter.ConvertDiagnosisOverview(diagnosis, rows);
                break;
            }
            case Section::Values:
                // This section joins two collections, the diagnosis values first and the signals
                // after them.
                converter.ConvertValueCollection(m_diagnoses.get(), rows);
                converter.ConvertValueCollection(m_signals.get(), rows);
                break;
            case Section::Parameters: converter.ConvertValueCollection(m_parameters.get(), rows); break;
            case Section::HartLiveList: {
                // Results of the single slots are ignored: a slot without a record keeps its
                // zeroed element, so the converter gets the full number of slots in slot order.
                T_IF_HLL_DATA records[ZV7_KPX_SLOT_COUNT] = {};
                for (ULONG slot = 0; slot < ZV7_KPX_SLOT_COUNT; ++slot)
                    GetStationLiveListRecord(slot, &records[slot]);
                converter.ConvertHartLiveList(records, rows);
                break;
            }
            case Section::IMTable: {
                T_IM_LIST_ENTRY entries[ZV7_IM_ENTRY_COUNT];
                for (ULONG index = 0; index < ZV7_IM_ENTRY_COUNT; ++index)
                    GetStationIMEntry(index, &entries[index]);
                converter.ConvertIMTable(entries, rows);
                break;
            }
            case Section::Comments:
                // In the order of the stored data: the page's first, second and third text.
                converter.ConvertComment(CComBSTR(m_comment1.c_str()), CComBSTR(m_comment3.c_str()),
                                         CComBSTR(m_comment2.c_str()), rows);
                break;
            case Section::Terminals: {
                CComBSTR picture;
                GetConnectionPicture(std::addressof(picture));
                // The terminals are the one section that fills the picture list instead of the
                // rows.
                converter.ConvertTerminals(picture, pictures);
                break;
            }
            case Section::LabelSettings:
                // Printer, font, font size, then the settings' second margin
                // (top, label number 2) and their first (left, label number 3).
                converter.ConvertLabelPrintSettings(CComBSTR(m_labelTextA.c_str()), CComBSTR(m_labelTextB.c_str()),
                                                    CComBSTR(std::to_wstring(m_labelNumbers[0]).c_str()),
                                                    CComBSTR(std::to_wstring(m_labelNumbers[1]).c_str()),
                                                    CComBSTR(std::to_wstring(m_labelNumbers[2]).c_str()), rows);
                break;
            case Section::Identity: {
                T_ID_TEXT release;
                GetDatabaseVersion(&release);
                converter.ConvertDtmIdentity(release, KPX_TEXT_ABOUT_FIRST, rows);
                break;
            }
            }
        }
        // Held in a CComBSTR until the document is complete, so that a failure or an exception
        // frees it. Detach then hands the string to the caller without a copy.
        CComBSTR text;
        if (!xmlMsg->CreateDocumentation(title, information, rows, pictures, text))
            return false;
        *document = text.Detach();
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXParameter::PrintDocumentation(LONG documentId)
{
    FDTXMLMsg* xml = GetXmlMsg();
    CDtmProperties* properties = GetProperties();
    auto documents = [documentId](const T_SECTION& section) { return Selects(section, documentId); };
    // An unknown id is refused here, because GetDocumentation would still make a document without
    // rows for it.
    if (!xml || !properties || std::none_of(std::begin(Sections), std::end(Sections), documents))
        return false;
    try {
        // The frame prints what the DTM documents for the function; nothing
        // is asked of it while the document cannot be made.
        CComBSTR version;
        CComBSTR date;
        // The callee writes straight into m_str. That is right only for a CComBSTR that is still
        // empty, since an old string would not be freed; afterwards the object owns the new one.
        GetModuleVersionAndDate(&version.m_str, &date.m_str);
        T_VERSION_INFO information;
        CKPXInformation(version, date, m_database, GetLanguageResources()).GetVersionInformation(&information);
        CComBSTR documentation;
        // This document is only a trial and is dropped at the end of the method. The frame is
        // given the id, not the text.
        if (!GetDocumentation(documentId, information, &documentation.m_str) || documentation.Length() == 0)
            return false;
        return RequestFramePrint(properties, xml, documentId);
    } catch (...) {
        return false;
    }
}
