/*
 * Supplies the factory, texts and two flavour records with which the DTM core runs under test. A
 * record's callback makes a CTestConstructors, whose create methods hand the core the test data
 * set, information object, loop-back communications, function list and private part.
 * createCommunication and the destructor share the loop-back's log, so a holder of the log can
 * tell when the factory went.
 */
#include "TestFlavour.h"

#include "LoopbackChannelCommunication.h"
#include "LoopbackCommunication.h"
#include "TestFlavourParameter.h"
#include "TestPrivateInterfaces.h"

#include "dtmcore/CDTMFunctions.h"
#include "dtmcore/CDtm.h"

namespace dtmcore_test {

namespace {

// German texts stand under n and their English ones under n + 10000, as 208 and 10208. The rows
// are not sorted: 10202 comes last, apart from 202.
const T_STRING_ENTRY TestTexts[] = {
    {124, L"Verbindung abgebrochen"},
    {10124, L"Connection aborted"},
    {201, L"Setzen der DTM-Parameter ist fehlgeschlagen!"},
    {10201, L"Setting of parameters failed!"},
    {202, L"Das Unlock auf die Parameter ist fehlgeschlagen."},
    {208, L"Signale / Diagnosen"},
    {10208, L"Signals / Diagnosis"},
    {210, L"Info"},
    {10210, L"About"},
    {306, L"Export CSV-Datei"},
    {10306, L"Export CSV-File"},
    {10202, L"Unlock of parameter failed."},
};
const T_STRING_TABLE TestStrings = {TestTexts, sizeof(TestTexts) / sizeof(TestTexts[0])};

CDtmSpeficConstructors* CreateConstructors(CDtm* dtm, CFdtChannelCollection**)
{
    // A null DTM still yields a factory, but one that passes null language resources on to the
    // data set and the function list.
    return new CTestConstructors(dtm ? dtm->GetLanguageResources() : nullptr);
}

}  // namespace

CTestInformation::CTestInformation(CComBSTR version, CComBSTR date) : CDtmInformation(version, date)
{
    SetName(CComBSTR(L"Test DTM"));
    SetVendor(CComBSTR(L"Maker"));
}

bool CTestInformation::GetDeviceTypeInfo(BYTE first, T_DEVICE_TYPE_INFO* info)
{
    // A first of 1 rewinds the list, even when info is null; other values go on from m_next. Calls
    // with 1, 0, 0 and 0 give types 1, 2, 3 and then false.
    if (first == 1)
        m_next = 0;
    if (!info || m_next >= DeviceTypes)
        return false;
    FillTestDeviceType(m_next + 1, info);
    ++m_next;
    return true;
}

CDtmParameter* CTestConstructors::createParameter(CDataSetFunctions* functions)
{
    return new CTestParameter(functions, m_language);
}

CDtmInformation* CTestConstructors::createInformation(CComBSTR version, CComBSTR date)
{
    return new CTestInformation(version, date);
}

// Filled by position, so the values must keep the order of T_DTM_FLAVOUR's fields.
// LenientTestFlavour shares the name, texts, callback and control, and differs in both ids and the
// last five values.
const T_DTM_FLAVOUR StrictTestFlavour = {
    MakeGuid("6B1C0D2E-3F40-4A5B-8C6D-7E8F90A1B2C3"),
    MakeGuid("6B1C0D2E-3F40-4A5B-8C6D-7E8F90A1B2C4"),
    L"ZV7 TEST",
    &TestStrings,
    &CreateConstructors,
    L"BrenkDlgs.TestFrameCtrl",
    29,
    124,
    true,
    true,
    true,
};

const T_DTM_FLAVOUR LenientTestFlavour = {
    MakeGuid("6B1C0D2E-3F40-4A5B-8C6D-7E8F90A1B2C5"),
    MakeGuid("6B1C0D2E-3F40-4A5B-8C6D-7E8F90A1B2C6"),
    L"ZV7 TEST",
    &TestStrings,
    &CreateConstructors,
    L"BrenkDlgs.TestFrameCtrl",
    -1,
    0,
    false,
    false,
    false,
};

CTestConstructors::~CTestConstructors()
{
    if (!m_communicationLog)
        return;
    std::lock_guard<std::mutex> lock(m_communicationLog->mutex);
    m_communicationLog->unhooked = true;
}

CCommunication* CTestConstructors::createCommunication(FDTXMLMsg*, CDtmProperties*, IOnlineState*, CStatemachine*)
{
    auto* communication = new CLoopbackCommunication;
    // The caller gets the communication as a raw pointer; the shared log can still be marked after
    // that object is deleted.
    m_communicationLog = communication->GetLog();
    return communication;
}

CDTMFunctions* CTestConstructors::createFunctions(FDTXMLMsg* xmlMsg, CGUIObserver* const* observer,
                                                  CDtmProperties* properties, CDtmParameter* const*)
{
    return new CDTMFunctions(xmlMsg, observer, properties, m_language);
}

void CTestConstructors::registerFunctions(CDTMFunctions* functions)
{
    if (!functions)
        return;
    // Function id, ProgID, text, user interface, availability (2 always),
    // resizable, printable, kind (3 a standard observe function).
    functions->AddFunction(AboutFunction, CComBSTR(L"BrenkDlgs.TestFrameCtrl"), 210, 1, 2, 0, 1, 0);
    functions->AddFunction(SignalsFunction, CComBSTR(L"BrenkDlgs.TestFrameCtrl"), 208, 1, 2, 0, 1, 3);
    functions->AddFunction(ExportFunction, CComBSTR(L""), 306, 0, 2, 0, 0, 0);
}

CDtmPrivateInterfaces* CTestConstructors::createPrivateInterfaces(CDtm* dtm)
{
    return new CTestPrivateInterfaces(dtm);
}

CChannelCommunication* CTestConstructors::createChannelCommunication(ULONG, FDTXMLMsg*, CComBSTR, CDtmProperties*)
{
    return new CLoopbackChannelCommunication;
}

}  // namespace dtmcore_test
