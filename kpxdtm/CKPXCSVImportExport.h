// The station's signal list as a CSV file, for one export or import of the
// central-module DTM: the entries of the sixteen slots' I/O modules, their
// file format (UTF-16 with tabs as the export writes it; UTF-16 or
// Windows-1252 with tabs, commas or semicolons as a spreadsheet saves it)
// and the report of the lines and entries that were not taken in.
//
// Numbers in the file are written and read in the C locale; only the
// decimal sign of the user's locale turns the written point into a comma.
#pragma once

#include "dtmcore/ZV7DataSetRecords.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

class CKPXCSVImportExport {
public:
    // How the station address is written: the bus address of a PROFIBUS
    // central module or the IPv4 address of an Ethernet one.
    static constexpr LONG AddressEthernet = 0;
    static constexpr LONG AddressProfibus = 1;
    static constexpr ULONG SlotCount = 16;
    static constexpr const wchar_t* Header =
        L"Addr0\tAddr1\tAddr2\tAddr3\tModul\tSignal\tSignalTag\tSignalNote\tPhys0\tPhys100\tEUUnit";
    static constexpr const wchar_t* CommaHeader =
        L"Addr0,Addr1,Addr2,Addr3,Modul,Signal,SignalTag,SignalNote,Phys0,Phys100,EUUnit";
    static constexpr const wchar_t* SemicolonHeader =
        L"Addr0;Addr1;Addr2;Addr3;Modul;Signal;SignalTag;SignalNote;Phys0;Phys100;EUUnit";
    // The report beside an imported file: its name with this appended.
    static constexpr const wchar_t* ReportExtension = L".err";

    // What the last import came to: the signal lines taken and refused (a
    // line read but not taken by its I/O module counts as refused), or why
    // it failed.
    struct T_IMPORT_OUTCOME {
        enum E_FAILURE {
            None,
            Unreadable,
            ReportUnwritable
        };
        E_FAILURE failure = None;
        // The writer's words for a report that cannot be written.
        std::wstring reason;
        std::wstring file;
        std::wstring report;
        ULONG taken = 0;
        ULONG refused = 0;
    };

    // The dialogs start in the folder; the decimal sign is the user's.
    explicit CKPXCSVImportExport(std::wstring initialFolder);
    // The same with a given decimal sign.
    CKPXCSVImportExport(std::wstring initialFolder, wchar_t decimalSign);
    virtual ~CKPXCSVImportExport();
    CKPXCSVImportExport(const CKPXCSVImportExport&) = delete;
    CKPXCSVImportExport& operator=(const CKPXCSVImportExport&) = delete;

    // Save dialog, then the file: true also when the dialog is cancelled.
    bool Export(LONG addressMode);
    // Open dialog, then the file read into the lists; the report's name
    // out. True also when the dialog is cancelled (the name then empty).
    bool Import(CComBSTR* reportName, LONG addressMode);

    // The file's bytes: FF FE, the header and every held entry, UTF-16LE.
    std::string ExportText(LONG addressMode);
    // The header and every held entry into the file, created anew.
    bool ExportTo(const std::wstring& path, LONG addressMode);
    // The file read into the emptied lists; lines not taken in go to the
    // report (path + ".err"), created anew, each followed by its reason.
    // False when a file cannot be read or written (GetOutcome says which).
    bool ImportFrom(const std::wstring& path, LONG addressMode, std::wstring* reportPath);
    const T_IMPORT_OUTCOME& GetOutcome() const { return m_outcome; }
    // The file's bytes read into the emptied lists; the lines not taken in,
    // as text followed by the row's separator and the reason, into
    // rejected. UTF-16 by its byte-order mark; UTF-8 by its mark or by
    // being well-formed; Windows-1252 otherwise.
    // The longest tag a signal keeps.
    static constexpr std::size_t MaxTagLength = 99;
    void ReadSignalList(std::string_view bytes, LONG addressMode, std::vector<std::wstring>* rejected);

    // False unless the low byte of the entry's module number is 1 to 16.
    bool AddEntry(const T_SIGNAL_LIST_ENTRY& entry);
    ULONG GetEntryCount(ULONG slot) const;
    bool GetEntry(ULONG slot, ULONG index, T_SIGNAL_LIST_ENTRY* entry) const;
    // One entry, written as an export line followed by a tab and the
    // reason, at the end of the report; counted as refused.
    bool AppendRejectedEntry(const T_SIGNAL_LIST_ENTRY& entry, const std::wstring& reportPath,
                             const std::wstring& reason);

    // An entry as a line of the file, without its line end.
    std::wstring ExportLine(const T_SIGNAL_LIST_ENTRY& entry, LONG addressMode) const;
    // "%f" cut to six characters (or before the point of a longer number).
    static std::wstring NumberText(float value, bool decimalComma);
    // Quoted, with doubled quotes, when the text holds a quote or a tab.
    static std::wstring FieldText(const std::wstring& text);

private:
    // The row format that the last header line chose.
    struct T_ROW_FORMAT {
        wchar_t separator = L',';
        bool commaToPoint = true;
    };

    // False with the reason when the line does not read.
    bool ReadLine(const std::wstring& line, LONG addressMode, T_SIGNAL_LIST_ENTRY* entry, std::wstring* why) const;
    // Why a line that reads still cannot be taken (a value that is no
    // finite number, a tag longer than the data set keeps); empty when it can.
    static std::wstring Refusal(const T_SIGNAL_LIST_ENTRY& entry);
    bool IsHeader(const std::wstring& line);
    bool AppendReportLines(const std::wstring& reportPath, const std::vector<std::wstring>& lines, std::string* error);
    // Always false.
    bool ReportUnwritable(const std::string& error);

    std::wstring m_initialFolder;
    std::array<std::vector<T_SIGNAL_LIST_ENTRY>, SlotCount> m_entries;
    bool m_unicodeInput = false;
    T_ROW_FORMAT m_format;
    // The mode of the last export or import, which the report's entries follow.
    LONG m_addressMode = AddressProfibus;
    // The user's locale writes numbers with a point (else a comma).
    bool m_decimalPoint = true;
    T_IMPORT_OUTCOME m_outcome;
};
