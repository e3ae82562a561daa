// The audit trail against the frame core and a document-builder double that
// builds the DTMAuditTrail documents the way the FDT document object does.
#include "common/helperclass/CAuditTrail.h"

#include "support/DtmDoubles.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/XMLDoc.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "platform/com/ComRuntime.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

using namespace helperclass_test;

// Makes text fit for an XML attribute in double quotes: "A & B" becomes "A &amp; B". The closing
// angle bracket and the apostrophe may stand there as they are. A null text gives an empty string.
std::wstring Escaped(const wchar_t* text)
{
    std::wstring out;
    for (const wchar_t* p = text; p && *p; ++p) {
        switch (*p) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'"': out += L"&quot;"; break;
        default: out += *p;
        }
    }
    return out;
}

// Builds well-formed events without a schema check. The document is filled in even when builds is
// false, so a caller that looked at the text instead of the return value would still send it.
class FakeAuditTrailDocuments : public IAuditTrailDocuments {
public:
    bool CreateAuditTrailVariableEvent(CComBSTR designation, CComBSTR oldDisplay, CComBSTR newDisplay,
                                       CComBSTR& document) override
    {
        document = CComBSTR((Head() + L"<AuditTrailVariableEvent fdt:name=\"" + Escaped(designation) +
                             L"\"><ChangedFrom><AuditTrailVariable fdt:display=\"" + Escaped(oldDisplay) +
                             L"\"/></ChangedFrom><ChangedTo><AuditTrailVariable fdt:display=\"" + Escaped(newDisplay) +
                             L"\"/></ChangedTo></AuditTrailVariableEvent>" + Tail())
                                .c_str());
        return builds;
    }
    bool CreateAuditTrailFunctionEvent(CComBSTR display, CComBSTR& document) override
    {
        document = CComBSTR(
            (Head() + L"<AuditTrailFunctionEvent fdt:display=\"" + Escaped(display) + L"\"/>" + Tail()).c_str());
        return builds;
    }
    bool builds = true;

private:
    // Leaves FDT and AuditTrailEvent open; Tail closes them in reverse order, so the event element
    // has to stand between the two. The fdt prefix used by the attributes is declared here.
    static std::wstring Head()
    {
        return L"<FDT xmlns=\"x-schema:DTMAuditTrailSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
               L"<AuditTrailEvent>";
    }
    static std::wstring Tail() { return L"</AuditTrailEvent></FDT>"; }
};

// Entry texts are keyed by choice handle and language together, so a text stored for one language
// is not found under another.
class FakeAllowedValues : public IAllowedValueSource {
public:
    bool getAllowedValueInformation(ULONG choiceHandle, BYTE language, LONG* rawValue, CComBSTR& text) override
    {
        // A miss returns before either output is written; the caller keeps whatever it passed in.
        auto entry = texts.find({choiceHandle, language});
        if (entry == texts.end())
            return false;
        *rawValue = static_cast<LONG>(choiceHandle);
        text = entry->second.c_str();
        return true;
    }
    std::map<std::pair<ULONG, BYTE>, std::wstring> texts;
};

// The value of the first node an XPath (without prefixes) selects in the document.
std::wstring Select(const std::wstring& document, const wchar_t* xpath)
{
    CXmlDocument parsed = LoadXmlDocument(CComBSTR(document.c_str()));
    // The two marker texts keep a broken document and a path without a match apart from a node
    // that is really empty. A test that expects an empty text therefore fails when the attribute
    // is missing.
    if (parsed.isNull())
        return L"<no document>";
    CXmlNode node = parsed.selectSingleNode(xpath);
    return node.isNull() ? L"<no node>" : node.text();
}

// The elements lie in a default namespace and the attributes in the fdt one, so plain names would
// select nothing. Comparing local-name() leaves the namespaces out.
const wchar_t* const DesignationPath =
    L"/*[local-name()='FDT']/*[local-name()='AuditTrailEvent']/*[local-name()='AuditTrailVariableEvent']"
    L"/@*[local-name()='name']";
const wchar_t* const OldDisplayPath =
    L"//*[local-name()='ChangedFrom']/*[local-name()='AuditTrailVariable']/@*[local-name()='display']";
const wchar_t* const NewDisplayPath =
    L"//*[local-name()='ChangedTo']/*[local-name()='AuditTrailVariable']/@*[local-name()='display']";

// Signal and choice are not touched here, so the record stands for a plain parameter whose own
// value is reported.
T_ZV7_VALUE Parameter(const wchar_t* name, const CComVariant& value)
{
    T_ZV7_VALUE record;
    record.name.vValue = name;
    record.value.vValue = value;
    return record;
}

// The plain value stays empty and the number goes into messInt only. A reported "4.000000" can
// then have come from nowhere but the measured value.
T_ZV7_VALUE Signal(bool output, float measured)
{
    T_ZV7_VALUE record = Parameter(L"Out 1", CComVariant());
    record.signal.bValid = 1;
    record.signal.output = output ? 1 : 0;
    record.signal.messInt.vValue = measured;
    return record;
}

// Only the handle is set; the text to report has to be looked up through the allowed-value source.
T_ZV7_VALUE Choice(ULONG handle)
{
    T_ZV7_VALUE record = Parameter(L"Mode", CComVariant());
    record.choice.bValid = 1;
    record.choice.uCurrentChoiceHandle = handle;
    return record;
}

// Members are initialised in the order of their declaration, whatever the initialiser list says.
// COM therefore starts first, and trail stands last because it takes the other members, slot with
// its 3 included. The tests redirect properties and documents after construction and expect trail
// to follow, so trail has to see these pointer members themselves and not the addresses they held
// at the start.
struct AuditTrailFixture : ::testing::Test {
    AuditTrailFixture()
        : com(CoInitializeEx(nullptr, COINIT_MULTITHREADED)), frame(MakeFrame()),
          frameProperties(frame->Container(L"KPX1")), properties(&frameProperties), documents(&documentBuilder),
          language(frameProperties, ILanguageResources::English),
          trail(properties, documents, &allowedValues, slot, &language)
    {
    }
    ~AuditTrailFixture() override { CoUninitialize(); }

    static std::shared_ptr<zv7::frame::CFrameCore> MakeFrame()
    {
        auto core = zv7::frame::CFrameCore::Create();
        core->AddFakeNode(L"KPX1", nullptr);
        return core;
    }
    // "Begin TAG", "AddEvent TAG", "End TAG" as the frame received them
    // since the last Forget.
    std::vector<std::wstring> AuditCalls() const
    {
        std::vector<std::wstring> calls;
        for (const auto& event : Audit())
            calls.push_back(zv7::frame::Widen(event.method + " " + event.tag));
        return calls;
    }
    // The documents of the AddEvent calls since the last Forget.
    std::vector<std::wstring> AuditDocuments() const
    {
        std::vector<std::wstring> documents;
        for (const auto& event : Audit())
            if (event.method == "AddEvent")
                documents.push_back(zv7::frame::Widen(event.Arg("document")));
        return documents;
    }
    // Deletes nothing: it only moves the mark up to the newest recorded event, and Audit then
    // skips everything up to that mark.
    void Forget() { seen = frame->Recorder().LastSeq(); }

    const std::vector<std::wstring> FullEntry = {L"Begin KPX1", L"AddEvent KPX1", L"End KPX1"};

    HRESULT com;
    std::shared_ptr<zv7::frame::CFrameCore> frame;
    std::uint64_t seen = 0;
    FakeDtmProperties frameProperties;
    IDtmFrameProperties* properties;
    FakeAuditTrailDocuments documentBuilder;
    IAuditTrailDocuments* documents;
    FakeAllowedValues allowedValues;
    FakeLanguageResources language;
    LONG slot = 3;
    CAuditTrail trail;

private:
    // Filters by sequence number and interface, so other traffic recorded by the same frame core
    // does not disturb the expected call lists.
    std::vector<zv7::frame::FrameEvent> Audit() const
    {
        std::vector<zv7::frame::FrameEvent> audit;
        for (auto& event : frame->Recorder().Events())
            if (event.seq > seen && event.interfaceName == "IFrameAuditTrail")
                audit.push_back(std::move(event));
        return audit;
    }
};

TEST_F(AuditTrailFixture, ParameterChangeReportsSlotNameAndBothValuesBetweenBeginAndEnd)
{
    // The float 1.5 and the integer 2 differ in type on purpose: both have to come out in the same
    // form, with six decimals.
    trail.SetInitialValue(Parameter(L"Gain", CComVariant(1.5f)));
    EXPECT_TRUE(trail.ValueChanged(Parameter(L"Gain", CComVariant(2))));

    EXPECT_EQ(FullEntry, AuditCalls());
    ASSERT_EQ(1u, AuditDocuments().size());
    const std::wstring document = AuditDocuments()[0];
    EXPECT_EQ(L"Slot 3\\Gain", Select(document, DesignationPath));
    EXPECT_EQ(L"1.500000", Select(document, OldDisplayPath));
    EXPECT_EQ(L"2.000000", Select(document, NewDisplayPath));

    // Used up: without a new initial value nothing more is reported.
    EXPECT_FALSE(trail.ValueChanged(Parameter(L"Gain", CComVariant(3))));
    // Still the three calls of the first report, as nothing has called Forget in between.
    EXPECT_EQ(3u, AuditCalls().size());
}

TEST_F(AuditTrailFixture, ParameterChangeSendsTheDocumentObjectsValidatedDocument)
{
    // The DTM's own document object builds the event: it hands a document
    // out as good only when it validates against the audit-trail schema.
    FDTXMLMsg messages(fdttest::SchemaFolderText());
    // Takes effect on the trail that already exists, because it reads the fixture's pointer when
    // it builds an event.
    documents = &messages;

    // The name holds characters that have a meaning in XML. They must be escaped on the way into
    // the document, and Select must give them back unchanged.
    trail.SetInitialValue(Parameter(L"Gain \"x\" <&>", CComVariant(1.5f)));
    EXPECT_TRUE(trail.ValueChanged(Parameter(L"Gain \"x\" <&>", CComVariant(2))));

    EXPECT_EQ(FullEntry, AuditCalls());
    ASSERT_EQ(1u, AuditDocuments().size());
    const std::wstring document = AuditDocuments()[0];
    EXPECT_EQ(L"Slot 3\\Gain \"x\" <&>", Select(document, DesignationPath));
    EXPECT_EQ(L"1.500000", Select(document, OldDisplayPath));
    EXPECT_EQ(L"2.000000", Select(document, NewDisplayPath));
}

TEST_F(AuditTrailFixture, FirstInitialValueIsKeptUntilTheChangeIsReported)
{
    // Without an initial value there is nothing to compare with, so the change gives false and
    // Begin is not even called.
    EXPECT_FALSE(trail.ValueChanged(Parameter(L"Gain", CComVariant(2))));
    EXPECT_TRUE(AuditCalls().empty());

    trail.SetInitialValue(Parameter(L"Gain", CComVariant(1.5f)));
    // The 7 has to be ignored, since 1.5 is still waiting to be reported. The report for 2 uses up
    // the 1.5, and only then can the 8 be taken as a new initial value.
    trail.SetInitialValue(Parameter(L"Gain", CComVariant(7)));
    EXPECT_TRUE(trail.ValueChanged(Parameter(L"Gain", CComVariant(2))));
    trail.SetInitialValue(Parameter(L"Gain", CComVariant(8)));
    EXPECT_TRUE(trail.ValueChanged(Parameter(L"Gain", CComVariant(9))));

    ASSERT_EQ(2u, AuditDocuments().size());
    EXPECT_EQ(L"1.500000", Select(AuditDocuments()[0], OldDisplayPath));
    EXPECT_EQ(L"8.000000", Select(AuditDocuments()[1], OldDisplayPath));

    trail.SetInitialValue(Parameter(L"Gain", CComVariant(1)));
    // Drops the waiting initial value without a report, so the change that follows finds none.
    trail.ResetOnce();
    EXPECT_FALSE(trail.ValueChanged(Parameter(L"Gain", CComVariant(2))));
}

TEST_F(AuditTrailFixture, OutputSignalsReportTheirMeasuredValueAndInputSignalsNothing)
{
    trail.SetInitialValue(Signal(true, 4.0f));
    EXPECT_TRUE(trail.ValueChanged(Signal(true, 20.0f)));
    ASSERT_EQ(1u, AuditDocuments().size());
    EXPECT_EQ(L"Slot 3\\Out 1", Select(AuditDocuments()[0], DesignationPath));
    EXPECT_EQ(L"4.000000", Select(AuditDocuments()[0], OldDisplayPath));
    EXPECT_EQ(L"20.000000", Select(AuditDocuments()[0], NewDisplayPath));

    // An input signal must neither be reported nor stay behind as the waiting initial value;
    // otherwise the Gain value set next would be ignored like any second initial value.
    trail.SetInitialValue(Signal(false, 4.0f));
    EXPECT_FALSE(trail.ValueChanged(Signal(false, 20.0f)));
    trail.SetInitialValue(Parameter(L"Gain", CComVariant(1)));  // the input signal was dropped
    EXPECT_TRUE(trail.ValueChanged(Parameter(L"Gain", CComVariant(2))));
    EXPECT_EQ(2u, AuditDocuments().size());
}

TEST_F(AuditTrailFixture, ChoiceParameterReportsTheEntryTextsInTheCurrentLanguage)
{
    // Handle 12 has a text in both languages, so a lookup that ignored the current language could
    // give "Ein" instead of "On".
    allowedValues.texts[{11, ILanguageResources::English}] = L"Off";
    allowedValues.texts[{12, ILanguageResources::English}] = L"On";
    allowedValues.texts[{12, ILanguageResources::German}] = L"Ein";

    trail.SetInitialValue(Choice(11));
    EXPECT_TRUE(trail.ValueChanged(Choice(12)));
    ASSERT_EQ(1u, AuditDocuments().size());
    EXPECT_EQ(L"Off", Select(AuditDocuments()[0], OldDisplayPath));
    EXPECT_EQ(L"On", Select(AuditDocuments()[0], NewDisplayPath));

    // A value whose text is unknown is reported with an empty text.
    trail.SetInitialValue(Choice(12));
    // Handle 99 has no entry, so the lookup returns false. The change is still reported, and the
    // display attribute is present but empty; a missing one would give the marker text of Select.
    EXPECT_TRUE(trail.ValueChanged(Choice(99)));
    EXPECT_EQ(L"", Select(AuditDocuments()[1], NewDisplayPath));
}

// One row sets what the frame answers to Begin, AddEvent and End, and names the result of AddEntry
// and the exact calls the frame may see.
struct FrameAnswerCase {
    const char* what;
    HRESULT beginStatus;
    VARIANT_BOOL beginResult;
    HRESULT addEventStatus;
    HRESULT endStatus;
    bool result;
    std::vector<std::wstring> calls;
};

TEST_F(AuditTrailFixture, TextEventFollowsTheFramesAnswers)
{
    // E_NOTIMPL from Begin means that the frame keeps no trail: that counts as success, and
    // nothing more is called. VARIANT_FALSE with S_OK is a real refusal. A failed AddEvent gives
    // false and End is left out, while E_NOINTERFACE from End does not spoil an event already
    // delivered.
    const FrameAnswerCase cases[] = {
        {"served", S_OK, VARIANT_TRUE, S_OK, S_OK, true, {L"Begin KPX1", L"AddEvent KPX1", L"End KPX1"}},
        {"no audit trail kept", E_NOTIMPL, VARIANT_FALSE, S_OK, S_OK, true, {L"Begin KPX1"}},
        {"begin refused", S_OK, VARIANT_FALSE, S_OK, S_OK, false, {L"Begin KPX1"}},
        {"event failed", S_OK, VARIANT_TRUE, E_FAIL, S_OK, false, {L"Begin KPX1", L"AddEvent KPX1"}},
        {"end not implemented",
         S_OK,
         VARIANT_TRUE,
         S_OK,
         E_NOINTERFACE,
         true,
         {L"Begin KPX1", L"AddEvent KPX1", L"End KPX1"}},
    };
    for (const auto& c : cases) {
        // Each row starts from a fresh mark, so its call list holds none of the calls of the rows
        // before it.
        Forget();
        // All answers are set on every round, the good ones too, so that no row depends on what an
        // earlier one left behind.
        frame->Answers().Fail("Begin", c.beginStatus);
        if (c.beginResult == VARIANT_TRUE)
            frame->Answers().Grant("Begin");
        else
            frame->Answers().Refuse("Begin");
        frame->Answers().Fail("AddEvent", c.addEventStatus);
        frame->Answers().Fail("End", c.endStatus);

        EXPECT_EQ(c.result, trail.AddEntry(CComBSTR(L"AddChild Slot3"))) << c.what;
        EXPECT_EQ(c.calls, AuditCalls()) << c.what;
    }
    // The mark was last moved at the start of the final row, so only that row's single document is
    // counted.
    ASSERT_EQ(1u, AuditDocuments().size());
    EXPECT_EQ(L"AddChild Slot3",
              Select(AuditDocuments()[0], L"//*[local-name()='AuditTrailFunctionEvent']/@*[local-name()='display']"));
}

TEST_F(AuditTrailFixture, NothingIsSentWithoutADocumentOrAFrame)
{
    // The builder still fills in its document here, so only its return value can stop the entry.
    // The empty call list checked below shows that it stops before Begin.
    documentBuilder.builds = false;
    EXPECT_FALSE(trail.AddEntry(CComBSTR(L"AddChild Slot3")));
    documentBuilder.builds = true;

    properties = nullptr;  // the owner has no properties yet
    EXPECT_FALSE(trail.AddEntry(CComBSTR(L"AddChild Slot3")));
    EXPECT_TRUE(AuditCalls().empty());

    // The properties exist this time but lead to no container, which has to end in false just like
    // missing properties.
    FakeDtmProperties withoutContainer(nullptr);
    properties = &withoutContainer;
    EXPECT_FALSE(trail.AddEntry(CComBSTR(L"AddChild Slot3")));
    // The local properties object dies at the end of this test while trail lives on in the
    // fixture, so the pointer is set back first.
    properties = &frameProperties;
}

}  // namespace
