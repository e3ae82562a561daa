// The offline compare between two DTM nodes of a frame whose DTM objects
// give fixed DTMParameter documents: the answers, the one message the user
// sees, and what is lent from and handed back to the frame.
#include "dtmcore/COfflineCompare.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "frame/core/CFrameCore.h"
#include "platform/com/ComObject.h"
#include "platform/fdt/IDtmParameter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using zv7::frame::CFrameCore;
using zv7::frame::FrameEventMatch;

const T_STRING_ENTRY kTexts[] = {
    {331, L"Offline-Compare : Vergleichsparameter nicht vorhanden (%s)"},
    {332, L"Offline-Compare : Parameter ungleich (%s => %s<>%s)"},
    {333, L"Offline-Compare : Parameterinterface nicht lesbar"},
    {10331, L"Offline-Compare : Parameter not available (%s)"},
    {10332, L"Offline-Compare : Parameter not equal (%s => %s<>%s)"},
    {10333, L"Offline Compare : Could not read parameter from interface"},
};
const T_STRING_TABLE kTable{kTexts, std::size(kTexts)};
constexpr COfflineCompare::T_MESSAGE_TEXTS kCentralModuleTexts{331, 332, 333};

using Variables = std::vector<std::pair<std::wstring, std::wstring>>;

// A DTM object whose data set is a fixed DTMParameter document.
class FixedParameterDtm final : public zv7::com::ComObject<FixedParameterDtm, zv7::com::DispatchImpl<IDtmParameter>> {
public:
    explicit FixedParameterDtm(const Variables& variables)
    {
        m_document = L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                     L"<DtmDevice fdt:tag='any'><ExportedVariables><fdt:DtmVariables name='BrenkDtmVariables'>";
        for (const auto& [name, value] : variables)
            m_document += L"<fdt:DtmVariable name='" + name + L"'><fdt:Value><fdt:Display string='" + value +
                          L"'/></fdt:Value></fdt:DtmVariable>";
        m_document += L"</fdt:DtmVariables></ExportedVariables></DtmDevice></FDT>";
    }
    HRESULT GetParameters(BSTR parameterPath, BSTR* parameters) override
    {
        if (!parameters)
            return E_POINTER;
        if (CComBSTR(parameterPath) != L"FDT")
            return E_INVALIDARG;
        *parameters = ::SysAllocString(m_document.c_str());
        return S_OK;
    }
    HRESULT SetParameters(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

private:
    std::wstring m_document;
};

class OfflineCompareTest : public ::testing::Test {
protected:
    // The own node KPX_1 and its partner KPX_2 with these variables.
    void Place(const Variables& own, const Variables& partner)
    {
        Place(L"KPX_1", own);
        Place(L"KPX_2", partner);
    }
    void Place(const std::wstring& tag, const Variables& variables)
    {
        CComPtr<FixedParameterDtm> dtm(new FixedParameterDtm(variables));
        PlaceObject(tag, static_cast<IDtmParameter*>(dtm));
    }
    void PlaceObject(const std::wstring& tag, IUnknown* dtm) { ASSERT_TRUE(m_core->AddFakeNode(tag, dtm)); }
    // A compare on the data set's fields, before the environment, with new language resources.
    COfflineCompare& Make()
    {
        m_language = std::make_unique<CLanguageResources>(&kTable);
        m_compare =
            std::make_unique<COfflineCompare>(m_propertiesField, m_xmlMsgField, m_language.get(), kCentralModuleTexts);
        return *m_compare;
    }
    // The own node's environment as the DTM's data set gets it after its construction.
    void Environment()
    {
        m_properties = std::make_unique<CDtmProperties>(m_core->Container(L"KPX_1"), CComBSTR(L"KPX_1"));
        m_propertiesField = m_properties.get();
        m_xmlMsgField = &m_xmlMsg;
        m_language->SetProperties(m_properties.get());
    }
    // A compare with its environment and KPX_2 as its partner.
    bool Begin()
    {
        Make();
        Environment();
        VARIANT_BOOL initialised = VARIANT_FALSE;
        m_compare->InitCompare(CComBSTR(L"KPX_2"), &initialised);
        return initialised == VARIANT_TRUE;
    }
    VARIANT_BOOL Compare()
    {
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(S_OK, m_compare->Compare(&result));
        return result;
    }
    // Every message the compare sent, as the frame received them for
    // KPX_1: the language resources wait for their delivery when they go.
    std::vector<std::string> Delivered()
    {
        m_compare.reset();
        m_language.reset();
        std::vector<std::string> texts;
        for (const auto& event : m_core->Recorder().Events())
            if (event.method == "OnErrorMessage" && event.tag == "KPX_1")
                texts.push_back(event.Arg("text"));
        return texts;
    }
    long HandOuts(const std::wstring& tag) const { return m_core->Node(tag)->handOuts; }

    std::shared_ptr<CFrameCore> m_core = CFrameCore::Create();
    FDTXMLMsg m_xmlMsg{fdttest::SchemaFolderText()};
    std::unique_ptr<CDtmProperties> m_properties;
    CDtmProperties* m_propertiesField = nullptr;
    FDTXMLMsg* m_xmlMsgField = nullptr;
    std::unique_ptr<CLanguageResources> m_language;
    std::unique_ptr<COfflineCompare> m_compare;
};

TEST_F(OfflineCompareTest, EqualVariablesCompareTrueWithoutAMessage)
{
    // The partner's extra variable does not matter.
    Place({{L"Slots", L"16"}, {L"Mode", L"Run"}}, {{L"Mode", L"Run"}, {L"Extra", L"1"}, {L"Slots", L"16"}});
    ASSERT_TRUE(Begin());

    EXPECT_EQ(VARIANT_TRUE, Compare());
    EXPECT_EQ(VARIANT_TRUE, Compare());
    // The own object went back to the frame each time; the partner stays lent until the release.
    EXPECT_EQ(0, HandOuts(L"KPX_1"));
    EXPECT_EQ(1, HandOuts(L"KPX_2"));
    EXPECT_EQ(2u, m_core->Recorder().Count({"ReleaseDtmForSystemTag", "KPX_1", {{"result", "-1"}}}));
    EXPECT_TRUE(Delivered().empty());
}

TEST_F(OfflineCompareTest, TheFirstDifferenceIsTheOneMessage)
{
    struct Case {
        const char* what;
        Variables own;
        Variables partner;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a value differs", {{L"X", L"a"}}, {{L"X", L"b"}}, "Offline-Compare : Parameter not equal (X => a<>b)"},
        {"a variable is missing", {{L"X", L"a"}}, {{L"Y", L"a"}}, "Offline-Compare : Parameter not available (X)"},
        {"case counts", {{L"X", L"run"}}, {{L"X", L"Run"}}, "Offline-Compare : Parameter not equal (X => run<>Run)"},
        {"only the first of two",
         {{L"A", L"1"}, {L"B", L"2"}},
         {{L"B", L"3"}},
         "Offline-Compare : Parameter not available (A)"},
        {"a long value is not cut",
         {{L"X", std::wstring(300, L'v')}},
         {{L"X", L"w"}},
         "Offline-Compare : Parameter not equal (X => " + std::string(300, 'v') + "<>w)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_core = CFrameCore::Create();
        Place(c.own, c.partner);
        ASSERT_TRUE(Begin());
        EXPECT_EQ(VARIANT_FALSE, Compare());
        EXPECT_EQ(0, HandOuts(L"KPX_1"));
        EXPECT_EQ(std::vector<std::string>{c.message}, Delivered());
    }
}

TEST_F(OfflineCompareTest, AnUnreadablePartnerGivesTheUnreadableMessage)
{
    // A partner without a data-set interface, and one without exported variables.
    for (bool withInterface : {false, true}) {
        SCOPED_TRACE(withInterface);
        m_core = CFrameCore::Create();
        if (withInterface) {
            Place({{L"X", L"a"}}, {});
        } else {
            Place(L"KPX_1", {{L"X", L"a"}});
            // Any other object: here the frame's own container of the node.
            PlaceObject(L"KPX_2", m_core->Container(L"KPX_1"));
        }
        ASSERT_TRUE(Begin());
        EXPECT_EQ(VARIANT_FALSE, Compare());
        EXPECT_EQ(0, HandOuts(L"KPX_1"));
        EXPECT_EQ(std::vector<std::string>{"Offline Compare : Could not read parameter from interface"}, Delivered());
    }
}

TEST_F(OfflineCompareTest, PartnerIsKeptFromInitToRelease)
{
    Place({{L"X", L"a"}}, {{L"X", L"a"}});
    Place(L"KPX_3", {{L"X", L"other"}});
    COfflineCompare& compare = Make();
    VARIANT_BOOL result = VARIANT_TRUE;

    // Before the environment there is no frame to ask.
    EXPECT_EQ(S_OK, compare.InitCompare(CComBSTR(L"KPX_2"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    Environment();

    // Nothing to compare with and nothing to release.
    EXPECT_EQ(VARIANT_FALSE, Compare());
    result = VARIANT_TRUE;
    EXPECT_EQ(S_OK, compare.ReleaseCompare(&result));
    EXPECT_EQ(VARIANT_FALSE, result);
    // A tag the frame does not know.
    result = VARIANT_TRUE;
    EXPECT_EQ(S_OK, compare.InitCompare(CComBSTR(L"NOBODY"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);

    ASSERT_EQ(S_OK, compare.InitCompare(CComBSTR(L"KPX_2"), &result));
    ASSERT_EQ(VARIANT_TRUE, result);
    // A second partner is refused and the first stays.
    EXPECT_EQ(S_OK, compare.InitCompare(CComBSTR(L"KPX_3"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_EQ(0, HandOuts(L"KPX_3"));
    EXPECT_EQ(VARIANT_TRUE, Compare());

    EXPECT_EQ(S_OK, compare.ReleaseCompare(&result));
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ(0, HandOuts(L"KPX_2"));
    EXPECT_EQ(VARIANT_FALSE, Compare());
    EXPECT_EQ(S_OK, compare.ReleaseCompare(&result));
    EXPECT_EQ(VARIANT_FALSE, result);

    // A new partner after the release.
    EXPECT_EQ(S_OK, compare.InitCompare(CComBSTR(L"KPX_3"), &result));
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ(VARIANT_FALSE, Compare());
    // The only message of the whole run is that of the last compare.
    EXPECT_EQ(std::vector<std::string>{"Offline-Compare : Parameter not equal (X => a<>other)"}, Delivered());
}

TEST(OfflineCompareTexts, EachPlaceholderTakesTheNextArgument)
{
    EXPECT_EQ(L"(X => a<>b)", COfflineCompare::FormatTexts(L"(%s => %s<>%s)", {L"X", L"a", L"b"}));
    // Arguments that look like placeholders stay as they are; a "%s" without argument too.
    EXPECT_EQ(L"%s 100% %s", COfflineCompare::FormatTexts(L"%s 100% %s", {L"%s"}));
    EXPECT_EQ(L"%d %", COfflineCompare::FormatTexts(L"%d %", {L"unused"}));
}

}  // namespace
