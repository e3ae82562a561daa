// The central-module DTM's functions that run without a user interface, on
// the invoking thread: the station's signal list imported from or exported
// to a CSV file, the module list exported, and the station exported to a
// controller project.
#pragma once

#include "dtmcore/CDTMFunctions.h"

class CDtmParameter;

class CKPXDTMFunctions : public CDTMFunctions {
public:
    static constexpr LONG ImportSignalList = 20000;
    static constexpr LONG ExportSignalList = 20001;
    static constexpr LONG ExportModuleList = 20002;
    static constexpr LONG ExportControllerProject = 20003;

    // dataSet is the address of the DTM's pointer to its data set; nothing is owned.
    CKPXDTMFunctions(FDTXMLMsg* xmlMsg, CGUIObserver* const* observer, CDtmProperties* properties,
                     CLanguageResources* language, CDtmParameter* const* dataSet);
    ~CKPXDTMFunctions() override;

    // E_FAIL when the call names no function; the result is -1 when the
    // function succeeded, 0 otherwise (a cancelled file dialog succeeds).
    HRESULT InvokeFunction(BSTR* invokeId, BSTR* functionCall, VARIANT_BOOL* result) override;

    // Reports each import tool beside the library that is there but may not
    // be started (its folder, program or templates not trusted as the
    // library is) to the frame, with the path and the reason.
    void ReportRefusedTools();

private:
    void Report(const std::wstring& text);

    CLanguageResources* m_language;
    CDtmParameter* const* m_dataSet;
};
