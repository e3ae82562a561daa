// The scan of one channel of the I/O module with a fake parent, frame and
// DP-V1 transport; the test plays the station's answers to the scan's coder.
#include "common/helperclass/tests/support/WaitUntil.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "grtdtm/CGRTParameter.h"
#include "grtdtm/CGRTScanEvents.h"
#include "grtdtm/GRTStringTable.h"
#include "grtdtm/tests/support/HartDoubles.h"

#include <gtest/gtest.h>

#include <memory>

using grtdtm_test::FakeParentDtm;
using grtdtm_test::FrameLogOf;
using grtdtm_test::RecordingDPV1Transport;
using helperclass_test::WaitUntil;

namespace {

// Module state 4, head, short reply frame of command 0 with 12 data bytes:
// manufacturer 26, device type 06.
const wchar_t* kCommand0Reply = L"0401"
                                L"0680000E0000"
                                L"FE2606050701030A00123456"
                                L"00";

// A scan runs from StartScan through the parent's cyclic read to a connect on the transport, made
// by a worker. From there the test is the station: it calls the coder's events itself for connect,
// write, read and disconnect, then checks the progress and the document that reach the frame.
class ScanTest : public ::testing::Test {
protected:
    ScanTest()
    {
        m_frame = grtdtm_test::MakeFrame(static_cast<IBRENK_PrivateOnlineAccess*>(m_parent.p));
        m_properties = std::make_unique<CDtmProperties>(m_frame->Container(L"GRT1"), CComBSTR(L"GRT1"));
        m_dataSet.SetEnvironment(&m_xmlMsg, m_properties.get());
        // The scan takes the address of a pointer to the data set, so this field must be set
        // before the scan is made and must outlive it.
        m_dataSetField = &m_dataSet;
        m_scan = std::make_unique<CGRTScanEvents>(&m_transport, m_properties.get(), &m_xmlMsg, &m_dataSetField,
                                                  &m_language, m_dataSet.GetSlotField(), 0);
        // Set before a test can start a scan, so the worker uses this pause from its first run.
        m_scan->SetWorkerPause(5);
    }
    // Ends the scan before the other members go. It is also declared last, so the transport, data
    // set and properties it points to outlive it in either case.
    ~ScanTest() override { m_scan.reset(); }

    // Starts a scan and waits for its coder's connect to reach the transport.
    CGUID StartAndWaitForConnect()
    {
        // A default-constructed CGUID serves as a new id; the cancel test relies on two of them
        // being different.
        const CGUID id;
        EXPECT_EQ(m_scan->StartScan(id.GetString()), S_OK);
        // StartScan returns before the connect is made, so the log has to be polled.
        EXPECT_TRUE(WaitUntil([&] { return !m_transport.log.CallsOf(L"Connect").empty(); }));
        // The logged connect alone is not enough: the scan may not have moved to StateConnecting
        // yet, and an answer sent too early would meet the wrong state.
        EXPECT_TRUE(WaitUntil([&] { return m_scan->GetState() == CGRTScanEvents::StateConnecting; }));
        return id;
    }
    // The DP-V1 connect answer and the identification's write confirmation.
    void AnswerConnectAndWrite(const CGUID& connectId)
    {
        // The scan's own id identifies the answer, and m_dpv1Reference names the connection in
        // this and the later answers.
        m_scan->GetCoderEvents()->OnConnectResponse(connectId, 0, 0, m_dpv1Reference, 1, 0, {}, {},
                                                    CommunicationErrorElement());
        // After this confirmation the scan waits for the read; a test goes on with OnReadResponse
        // or OnTransactionError.
        m_scan->GetCoderEvents()->OnWriteResponse(connectId, 3, m_dpv1Reference, 255, 255, 0);
    }
    // The progress lines since the frame was made, as "OnProgress TITLE PERCENT SHOW".
    std::vector<std::wstring> Progress() { return FrameLogOf(*m_frame, L"OnProgress"); }

    FDTXMLMsg m_xmlMsg{fdttest::SchemaFolderText()};
    CComPtr<FakeParentDtm> m_parent{new FakeParentDtm};
    std::shared_ptr<zv7::frame::CFrameCore> m_frame;
    std::unique_ptr<CDtmProperties> m_properties;
    CGRTCommunication* m_communication = nullptr;
    CGRTParameter m_dataSet{&m_communication};
    CGRTParameter* m_dataSetField = nullptr;
    CLanguageResources m_language{&GRTStrings};
    // Records the requests and, while its accept flag is false, refuses them; a test can turn it
    // off between the connect and the disconnect.
    RecordingDPV1Transport m_transport;
    CGUID m_dpv1Reference;
    std::unique_ptr<CGRTScanEvents> m_scan;
};

// The full course of a scan that finds a device: connect, write, read, disconnect, then one
// document and the idle state.
TEST_F(ScanTest, DeviceAtPollingAddressZeroIsReported)
{
    const CGUID id = StartAndWaitForConnect();
    AnswerConnectAndWrite(id);
    m_scan->GetCoderEvents()->OnReadResponse(id, 2, m_dpv1Reference, 255, 255, 0, CComBSTR(kCommand0Reply));
    // No wait is needed: the disconnect is requested before OnReadResponse returns. ASSERT stops
    // the test here, since the answer below makes sense only after that request.
    ASSERT_EQ(m_transport.log.CallsOf(L"Disconnect").size(), 1u);
    // The disconnect is answered under the invoke id the transport saw last, not under the scan's
    // id.
    m_scan->GetCoderEvents()->OnDisconnectResponse(m_transport.lastInvokeId, 1, m_dpv1Reference, 0, 0, 0,
                                                   CommunicationErrorElement());

    // The step to 75 belongs to a device that answered; an empty channel goes from 50 to 100. The
    // last value is -1 while the progress is shown and 0 in the closing call.
    EXPECT_EQ(Progress(), (std::vector<std::wstring>{
                              L"OnProgress Scanning channel 0 12 -1", L"OnProgress Scanning channel 0 50 -1",
                              L"OnProgress Scanning channel 0 75 -1", L"OnProgress Scanning channel 0 100 0"}));
    // Comparing the whole list also proves that there was a single response, reported under the id
    // given to StartScan.
    ASSERT_EQ(FrameLogOf(*m_frame, L"OnScanResponse"),
              std::vector<std::wstring>{L"OnScanResponse " + id.GetString().ToWString()});
    const fdttest::DocumentProbe scan(CComBSTR(grtdtm_test::ScanDocuments(*m_frame).at(0).c_str()),
                                      L"x-schema:DTMTopologyScanSchema.xml");
    // local-name() matches the element whatever namespace prefix the document uses.
    EXPECT_EQ(scan.Count(L"//*[local-name()='HARTDevice']"), 1);
    // The reply carries the manufacturer as hexadecimal 26, the document as decimal: 2 * 16 + 6 =
    // 38.
    EXPECT_EQ(scan.Attribute(L"//*[local-name()='HARTDevice']", L"fdthart:manufacturerId"), L"38");
    EXPECT_EQ(scan.Attribute(L"//*[local-name()='HARTDevice']", L"fdthart:deviceTypeId"), L"6");
    EXPECT_EQ(scan.Attribute(L"//*[local-name()='HARTDevice']", L"fdthart:shortAddress"), L"0");
    EXPECT_EQ(scan.Attribute(L"//*[local-name()='HARTDevice']", L"fdt:tag"), L"");
    EXPECT_EQ(m_parent->log.CallsOf(L"startCyclicRead").size(), 1u);
    // The parent's cyclic read was started once for the scan and has to be stopped once when it
    // ends.
    EXPECT_EQ(m_parent->log.CallsOf(L"stopCyclicRead").size(), 1u);
    EXPECT_EQ(m_scan->GetState(), CGRTScanEvents::StateIdle);
}

// A failed read counts as "no device" and not as a failed scan, so the frame still gets its
// document.
TEST_F(ScanTest, EmptyChannelGivesADocumentWithoutDevice)
{
    const CGUID id = StartAndWaitForConnect();
    AnswerConnectAndWrite(id);
    // No device answers: the central module fails the read.
    m_scan->GetCoderEvents()->OnTransactionError(id, CommunicationErrorElement(7));

    // No step to 75, because that one follows a device's answer.
    EXPECT_EQ(Progress(),
              (std::vector<std::wstring>{L"OnProgress Scanning channel 0 12 -1", L"OnProgress Scanning channel 0 50 -1",
                                         L"OnProgress Scanning channel 0 100 0"}));
    ASSERT_EQ(grtdtm_test::ScanDocuments(*m_frame).size(), 1u);
    const fdttest::DocumentProbe scan(CComBSTR(grtdtm_test::ScanDocuments(*m_frame).at(0).c_str()),
                                      L"x-schema:DTMTopologyScanSchema.xml");
    EXPECT_EQ(scan.Count(L"//*[local-name()='HARTDevice']"), 0);
    // The cyclic read is stopped on this path too, without a disconnect answer from the test.
    EXPECT_EQ(m_parent->log.CallsOf(L"stopCyclicRead").size(), 1u);
}

TEST_F(ScanTest, CancelWithItsIdEndsTheScanWithoutADocument)
{
    const CGUID id = StartAndWaitForConnect();
    VARIANT_BOOL cancelled = 0;
    // A valid id of another scan is no error: the call succeeds, answers 0 and leaves the running
    // scan connecting.
    EXPECT_EQ(m_scan->CancelScan(CGUID().GetString(), &cancelled), S_OK);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(m_scan->GetState(), CGRTScanEvents::StateConnecting);
    // Only the flag tells this case from the one above, as both calls return S_OK.
    EXPECT_EQ(m_scan->CancelScan(id.GetString(), &cancelled), S_OK);
    EXPECT_EQ(cancelled, -1);

    // The device still answers; its connection is closed, nothing reported.
    AnswerConnectAndWrite(id);
    m_scan->GetCoderEvents()->OnReadResponse(id, 2, m_dpv1Reference, 255, 255, 0, CComBSTR(kCommand0Reply));
    // A cancelled scan still closes the connection that the late answers opened.
    EXPECT_EQ(m_transport.log.CallsOf(L"Disconnect").size(), 1u);
    m_scan->GetCoderEvents()->OnDisconnectResponse(m_transport.lastInvokeId, 1, m_dpv1Reference, 0, 0, 0,
                                                   CommunicationErrorElement());
    EXPECT_TRUE(grtdtm_test::ScanDocuments(*m_frame).empty());
    // The progress is closed with 100 and 0 although no document was sent.
    EXPECT_EQ(Progress().back(), L"OnProgress Scanning channel 0 100 0");
    EXPECT_EQ(m_parent->log.CallsOf(L"stopCyclicRead").size(), 1u);
    // Text that is not a GUID fails, unlike a well-formed id that belongs to no scan.
    EXPECT_EQ(m_scan->CancelScan(CComBSTR(L"no guid"), &cancelled), E_FAIL);
}

// Three reasons to refuse a start: an unreadable id, a parent that does not start its cyclic read,
// and a scan already running.
TEST_F(ScanTest, RefusedStarts)
{
    EXPECT_EQ(m_scan->StartScan(CComBSTR(L"no guid")), E_FAIL);
    // The id is checked first, so the parent was not asked for anything.
    EXPECT_TRUE(m_parent->log.Calls().empty());

    m_parent->startCyclicReadAnswer = E_FAIL;
    EXPECT_EQ(m_scan->StartScan(CGUID().GetString()), E_FAIL);
    // The parent is asked before the first progress call, so its refusal shows nothing to the
    // user.
    EXPECT_TRUE(FrameLogOf(*m_frame, L"OnProgress").empty());
    // Put back so that the next start gets past the parent and a scan is really running.
    m_parent->startCyclicReadAnswer = S_OK;

    StartAndWaitForConnect();
    EXPECT_EQ(m_scan->StartScan(CGUID().GetString()), E_FAIL);
    // The refused start added no second connect beside the one of the running scan.
    EXPECT_EQ(m_transport.log.CallsOf(L"Connect").size(), 1u);
}

TEST_F(ScanTest, RefusedDisconnectEndsTheScanWithTheDevice)
{
    const CGUID id = StartAndWaitForConnect();
    AnswerConnectAndWrite(id);
    // Turned off only now: the connect has already been accepted, so the refusal hits the
    // disconnect.
    m_transport.accept = false;
    m_scan->GetCoderEvents()->OnReadResponse(id, 2, m_dpv1Reference, 255, 255, 0, CComBSTR(kCommand0Reply));
    // No disconnect answer can come after a refusal, so the scan goes idle within the read answer
    // itself.
    EXPECT_EQ(m_scan->GetState(), CGRTScanEvents::StateIdle);
    ASSERT_EQ(grtdtm_test::ScanDocuments(*m_frame).size(), 1u);
    // The device was read before the disconnect failed and is still reported.
    EXPECT_NE(grtdtm_test::ScanDocuments(*m_frame).at(0).find(L"HARTDevice"), std::wstring::npos);
}

TEST_F(ScanTest, RefusedConnectEndsAfterProgressFifty)
{
    m_transport.accept = false;
    // The start succeeds although the transport refuses, because the connect is made later by the
    // worker.
    EXPECT_EQ(m_scan->StartScan(CGUID().GetString()), S_OK);
    // Waits for the document, which marks the end here; StartAndWaitForConnect does not fit, as it
    // expects the scan to stay in StateConnecting.
    ASSERT_TRUE(WaitUntil([&] { return grtdtm_test::ScanDocuments(*m_frame).size() == 1; }));
    EXPECT_EQ(Progress(), (std::vector<std::wstring>{L"OnProgress Scanning channel 0 12 -1",
                                                     L"OnProgress Scanning channel 0 50 -1"}));
}

}  // namespace
