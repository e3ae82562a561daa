// Answers the frame's scan of one of the central module's channels: reads
// the station's identification list, picks the record of the module in
// the channel's slot, looks its hardware id up in the hardware database
// and reports one PROFIBUS scan identification document to the frame,
// with progress on the way. One object per channel communication; one scan
// at a time.
//
// The scan's state is guarded by a lock. A request holds it over the read
// and its first progress, so that the answer (on the service bus's thread)
// finds the scan's data and the frame sees the progress in order; the
// answer is reported without it. An answer to a cancelled scan's read is
// dropped, never taken for a later scan's. The owner closes the
// service-bus queue before the object goes.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CGUID.h"
#include "common/xmlhelperclass/T_SCAN_MODULE_INFO.h"
#include "platform/com/Variant.h"
#include "servicebus/IServicebusAdapterResponse.h"

class CBrenkHWDBProxy;
class CLanguageResources;
class CServicebusAdapter;
class FDTXMLMsg;
class IDtmFrameProperties;

class CKPXScanEvents : public IServicebusAdapterResponse {
public:
    // Adapter read kind of the identification list (00 02).
    static constexpr unsigned int ReadIdentification = 2;
    // Result states of the scan document.
    static constexpr LONG ResultFinal = 1;
    static constexpr LONG ResultError = 2;
    // The bus category of the scan document: the station's own bus.
    static constexpr const wchar_t* BusCategory = L"3B0709A4-037D-4d97-AA7F-29145B95CEC2";
    // The progress title's longest text.
    static constexpr unsigned int TitleLength = 260;
    static constexpr unsigned int HighestChannel = 15;

    // None is owned. database: the factory's pointer to the database client.
    CKPXScanEvents(IDtmFrameProperties* properties, FDTXMLMsg* document, CServicebusAdapter* adapter,
                   CBrenkHWDBProxy* const* database, CLanguageResources* language);
    virtual ~CKPXScanEvents();
    CKPXScanEvents(const CKPXScanEvents&) = delete;
    CKPXScanEvents& operator=(const CKPXScanEvents&) = delete;

    // S_OK with *started -1 when the scan runs; E_FAIL with 0 when one runs
    // already, the invoke id is no GUID or the read was refused.
    HRESULT ScanRequest(BSTR invokeId, BSTR unused, LONG channel, VARIANT_BOOL* started);
    // S_OK; *cancelled -1 when the invoke id is the running scan's.
    HRESULT CancelScan(BSTR invokeId, VARIANT_BOOL* cancelled);

    void OnServicebusResponse(T_SB_JOB job) override;

    // The scan result of channel from the identification list (the answer's
    // data and its length): state final when the slot's module is found in
    // the database.
    static LONG DescribeModule(const BYTE* list, unsigned int length, LONG channel, CBrenkHWDBProxy* database,
                               LONG language, T_SCAN_MODULE_INFO& module);

private:
    void Report(const CGUID& invokeId, LONG resultState, const T_SCAN_MODULE_INFO& module);
    void Progress(LONG channel, SHORT percent, bool show);
    LONG GetLanguage() const;

    CCriticalSection m_lock;
    LONG m_running = 0;
    // The running scan's read still waits for its answer.
    bool m_readPending = false;
    // Answers still to come for reads of cancelled scans.
    unsigned int m_staleAnswers = 0;
    IDtmFrameProperties* m_properties;
    FDTXMLMsg* m_document;
    CGUID m_invokeId;
    LONG m_channel = 0;
    CServicebusAdapter* m_adapter;
    CBrenkHWDBProxy* const* m_database;
    CLanguageResources* m_language;
};
