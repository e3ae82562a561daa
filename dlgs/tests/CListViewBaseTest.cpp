// The list views on a page of their own against the scripted DTM and the
// frame's recorder: texts and values with a German user's decimal comma,
// the input checks and their messages, and the rows of the list kinds.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QWidget>

#include <cmath>
#include <limits>

#include "common/fdthelperclass/CGUILangResources.h"
#include "dlgs/CListGRTDiagnose.h"
#include "dlgs/CListGRTSignal.h"
#include "dlgs/CListModul.h"
#include "dlgs/CListPara.h"
#include "dlgs/CPQDialogBasicFunctions.h"
#include "dlgs/DialogLibraryStrings.h"
#include "dlgs/tests/support/ComApartment.h"
#include "dlgs/tests/support/FakeBrenkDtm.h"
#include "frame/core/CFrameCore.h"
#include "platform/ui/DialogTemplate.h"

using namespace dlgstest;
using zv7::ui::ControlKind;
using zv7::ui::DialogItem;

namespace {

constexpr int ListId = 500;
constexpr int EditId = 501;
constexpr int ComboId = 502;
// The edit and the combo box start hidden, without a place of their own; the lists are given their
// ids in Attach and use them to edit a cell.
constexpr DialogItem Items[] = {
    {CListPara::TitleId, ControlKind::Static, 5, 5, 200, 10, 0, nullptr},
    {ListId, ControlKind::ListView, 5, 20, 300, 150, 0, nullptr},
    {EditId, ControlKind::Edit, 0, 0, 40, 12, zv7::ui::Style::Hidden, nullptr},
    {ComboId, ControlKind::ComboBox, 0, 0, 40, 60, zv7::ui::Style::Hidden, nullptr},
};
constexpr zv7::ui::DialogTemplate Page{106, 320, 200, Items};

// A test makes the list view it needs on m_page. Conversions and input checks work on a list that
// is not attached; rows and editing need Attach, which finds the controls by the ids above.
class ListViews : public ::testing::Test {
protected:
    ComApartment m_apartment;
    void SetUp() override
    {
        // The default applies to the whole process, so it is set before a list is made and
        // TearDown puts the C locale back for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_dtm = new FakeBrenkDtm;
        ASSERT_TRUE(m_core->AddFakeNode(L"KPX1", static_cast<IDtm*>(m_dtm.p)));
        m_dtm->container = m_core->Container(L"KPX1");
        // The two %s of 30347 take the lower and the upper limit, in this order.
        m_dtm->texts = {{30347, L"Wert außerhalb des Bereichs %s ... %s"},
                        {30345, L"Keine Zahl"},
                        {30030, L"Parameter"},
                        {30035, L"Name"},
                        {30036, L"Wert"}};
        m_lang.SetGUIInterface(static_cast<IPQ_GUIInterface*>(m_dtm.p));
        // The one fake object serves as source of the texts and as the DTM, each through its own
        // interface; the casts choose which.
        ASSERT_TRUE(m_basic.Attach(static_cast<IDtm*>(m_dtm.p)));
        zv7::ui::BuildDialog(Page, &m_page);
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    // Counts the error messages of this node with exactly this text, so a test can demand one
    // message for one wrong input.
    std::size_t Messages(const char* text) const
    {
        return m_core->Recorder().Count({"IFrameEvents.OnErrorMessage", "KPX1", {{"text", text}}});
    }

    std::shared_ptr<zv7::frame::CFrameCore> m_core = zv7::frame::CFrameCore::Create();
    CComPtr<FakeBrenkDtm> m_dtm;
    CGUILangResources m_lang{DialogLibraryStrings()};
    QWidget m_page;
    CPQDialogBasicFunctions m_basic{&m_page, &m_lang};
};

}  // namespace

TEST_F(ListViews, ValuesBecomeTextsWithTheUsersComma)
{
    CListPara list(&m_page, &m_lang, &m_basic);
    ASSERT_EQ(list.DecimalSeparator(), QLatin1Char(','));
    struct Case {
        CComVariant value;
        const char* text;
    };
    // The decimals depend on the size of the number: 12.5 gets three, 0.0001 four and 123456.5
    // none. Whole numbers keep every digit, also beyond 32 bits, and an empty variant gives an
    // empty text.
    const Case cases[] = {
        {CComVariant(0.0001f), "0,0001"},
        {CComVariant(123456.5f), "123456"},
        {CComVariant(12.5f), "12,500"},
        {CComVariant(-1.5f), "-1,500"},
        {CComVariant(1234567.0f), "1234567"},
        {CComVariant(std::numeric_limits<float>::quiet_NaN()), "NAN"},
        {CComVariant(12.5), "12,500"},  // R8 as R4
        {CComVariant(4294967295u), "4294967295"},
        {CComVariant(static_cast<SHORT>(-7)), "-7"},
        {CComVariant(static_cast<BYTE>(200)), "200"},
        {CComVariant(static_cast<LONGLONG>(-5000000000)), "-5000000000"},
        {CComVariant(true), "TRUE"},
        {CComVariant("4-20 mA"), "4-20 mA"},
        {CComVariant(), ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so the empty variant passes only if the text is really cleared.
        QString text = "before";
        list.VariantToText(c.value, text);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.text;
    }

    CComVariant value;
    ASSERT_TRUE(list.TextToVariant(VT_R4, "1,5", value));
    EXPECT_EQ(value.vt, VT_R4);
    EXPECT_EQ(value.fltVal, 1.5f);
    ASSERT_TRUE(list.TextToVariant(VT_BOOL, "TRUE", value));
    EXPECT_EQ(value.boolVal, VARIANT_TRUE);
    // Only the upper case word counts as true. Any other spelling, such as this one, is no error:
    // the call succeeds and gives false.
    ASSERT_TRUE(list.TextToVariant(VT_BOOL, "true", value));
    EXPECT_EQ(value.boolVal, VARIANT_FALSE);
    EXPECT_FALSE(list.TextToVariant(VT_I4, "zwölf", value));
    // A text that cannot be converted leaves the variant as the call before had set it, type
    // included.
    EXPECT_EQ(value.vt, VT_BOOL);
}

TEST_F(ListViews, NumericTextsAreCheckedWithTheUsersComma)
{
    CListPara list(&m_page, &m_lang, &m_basic);
    // A minus in front and a comma with nothing behind it are accepted.
    for (const char* good : {"-12,5", "0", "12", "3,"})
        EXPECT_TRUE(list.IsNumericText(good)) << good;
    EXPECT_EQ(Messages("Keine Zahl"), 0u);
    // Refused are a minus inside, a second comma, an empty text, a point and a blank. Each reports
    // once, hence the five messages below.
    for (const char* bad : {"1-2", "1,2,3", "", "1.5", "1 2"})
        EXPECT_FALSE(list.IsNumericText(bad)) << bad;
    EXPECT_EQ(Messages("Keine Zahl"), 5u);
}

TEST_F(ListViews, ParameterOutsideItsLimitsIsRefusedWithTheLimits)
{
    CListPara list(&m_page, &m_lang, &m_basic);
    ASSERT_TRUE(list.Attach(ListId, EditId, ComboId));
    EXPECT_EQ(zv7::ui::DialogControl(&m_page, CListPara::TitleId)->property("text").toString(), "Parameter");
    // Column 2 holds the value; it is the column edited in this test.
    EXPECT_EQ(list.List()->horizontalHeaderItem(2)->text(), "Wert");

    T_ZV7_PARAMETER parameter;
    parameter.name = "Filter";
    parameter.bWriteable = 1;
    parameter.value.value = CComVariant(50);
    parameter.limit = T_ZV7_RANGE{1, CComVariant(0), CComVariant(100)};
    list.AddParameter(parameter);

    list.BeginEdit(0, 2);
    ASSERT_TRUE(list.Edit()->isVisible() || !m_page.isVisible());
    EXPECT_EQ(list.Edit()->text(), "50");
    list.Edit()->setText("150");
    // EndEdit answers true only when a new value was taken. At 150 the limit of 100 is passed, so
    // it reports the limits and leaves both the row and the parameter at 50.
    EXPECT_FALSE(list.EndEdit(parameter));
    EXPECT_EQ(Messages("Wert außerhalb des Bereichs 0 ... 100"), 1u);
    EXPECT_EQ(list.List()->ItemText(0, 2), "50");
    EXPECT_EQ(parameter.value.value.lVal, 50);

    list.Edit()->setText("50");
    // The value is within its limits but the same as before, so this is no change either. The edit
    // stays in use after a refused input, and no new BeginEdit is needed.
    EXPECT_FALSE(list.EndEdit(parameter));
    list.Edit()->setText("75");
    EXPECT_TRUE(list.EndEdit(parameter));
    EXPECT_EQ(list.List()->ItemText(0, 2), "75");
    // The new value is written into the parameter that was passed in, and the row gets the mark
    // for a changed one.
    EXPECT_EQ(parameter.value.value.lVal, 75);
    EXPECT_EQ(list.List()->ItemImage(0, 1), CListViewBase::ImageChanged);
}

TEST_F(ListViews, ParameterRowsShowTheLastMarkThatApplies)
{
    CListPara list(&m_page, &m_lang, &m_basic);
    ASSERT_TRUE(list.Attach(ListId, EditId, ComboId));
    struct Case {
        BYTE changed, writeable, readOnly, insecure;
        int image;
    };
    // The marks rank from changed over read-only to insecure. A parameter that is not writeable
    // counts as read-only even when changed, and bReadOnly wins over bWriteable.
    const Case cases[] = {
        {0, 1, 0, 0, CListViewBase::ImageNone},     {1, 1, 0, 0, CListViewBase::ImageChanged},
        {1, 0, 0, 0, CListViewBase::ImageReadOnly}, {0, 1, 1, 0, CListViewBase::ImageReadOnly},
        {0, 1, 1, 1, CListViewBase::ImageError},
    };
    int row = 0;
    for (const Case& c : cases) {
        T_ZV7_PARAMETER p;
        p.name = "P";
        p.changed = c.changed;
        p.bWriteable = c.writeable;
        p.bReadOnly = c.readOnly;
        p.bInsecure = c.insecure;
        // The row shows the text of the choice, "Ein", in the value column; no plain value is set.
        p.value.choice = T_ZV7_CHOICE{1, 3, "Ein", 31};
        list.AddParameter(p);
        EXPECT_EQ(list.List()->ItemImage(row, 1), c.image) << row;
        EXPECT_EQ(list.List()->ItemText(row, 2), "Ein");
        ++row;
    }
}

TEST_F(ListViews, ModuleDiagnosisListShrinksToSevenRows)
{
    CListGRTDiagnose list(&m_page, &m_lang, &m_basic);
    ASSERT_TRUE(list.Attach(ListId));
    // The height of a row depends on the font and style, so the list grows pixel by pixel until
    // twelve rows fit. The limit of 600 ends the search, and the ASSERT below then reports it.
    for (int height = 100; list.GetCountPerPage() != 12 && height < 600; ++height)
        list.List()->resize(400, height);
    ASSERT_EQ(list.GetCountPerPage(), 12);
    for (ULONG i = 0; i < 10; ++i) {
        T_DIAGNOSTIC d;
        d.name = QStringLiteral("D%1").arg(i);
        // Six categories for ten rows, so rows 6 to 9 repeat 0 to 3. Row 9 would show image 9, but
        // its insecure flag makes it 11.
        d.icon = static_cast<E_IF_ZV7_ICON>(i % 6);
        d.bInsecure = i == 9 ? 1 : 0;
        list.AddDiagnosis(d);
    }
    list.Reposition(415);
    // Only the height follows the ten rows and the given position; the width stays as it was.
    EXPECT_EQ(list.GetCountPerPage(), 7);
    EXPECT_EQ(list.List()->width(), 400);
    EXPECT_FALSE(list.List()->showGrid());
    // Icons by category: failure ... output valid signal, none when
    // deactivated, the error mark over all.
    const int images[] = {6, 7, 8, 9, 10, -1, 6, 7, 8, 11};
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(list.List()->ItemImage(row, 0), images[row]) << row;
}

TEST_F(ListViews, SignalValuesEditedWithinTheirKind)
{
    CListGRTSignal list(&m_page, &m_lang, &m_basic);
    ASSERT_TRUE(list.Attach(ListId, EditId));
    T_SIGNAL digital;
    digital.nr = 1;
    digital.checkbox = E_IF_ZV7_CHECKBOX_DIGITAL;
    digital.value.messPhys = CComVariant(0.0f);
    // The limits leave out 0 and 1 on purpose of the check below: the state 1 must be taken
    // although the lower limit is 2.
    digital.limitPhys = T_ZV7_RANGE{1, CComVariant(2.0f), CComVariant(10.0f)};
    list.AddSignal(digital);
    EXPECT_EQ(list.List()->ItemImage(0, CListGRTSignal::Range0Column), CListViewBase::ImageUnselectedChoice);
    // A digital signal has no box for 50 percent, so that cell stays without an image.
    EXPECT_EQ(list.List()->ItemImage(0, CListGRTSignal::Range50Column), CListViewBase::ImageNone);

    // 0 and 1 are the digital states, whatever the limits say.
    list.BeginEdit(0, CListGRTSignal::SecondValueColumn);
    list.Edit()->setText("1");
    EXPECT_TRUE(list.EndEdit(digital));
    EXPECT_EQ(digital.value.messPhys.fltVal, 1.0f);
    EXPECT_EQ(digital.value.intValid, 0);
    list.Edit()->setText("1,5");
    // 1,5 is neither of the two states, so the value from the edit before stays.
    EXPECT_FALSE(list.EndEdit(digital));
    EXPECT_EQ(digital.value.messPhys.fltVal, 1.0f);

    // In a range column there is no text to enter: beginning and ending the edit selects the box
    // of that column.
    list.BeginEdit(0, CListGRTSignal::Range100Column);
    EXPECT_TRUE(list.EndEdit(digital));
    EXPECT_EQ(digital.value.checkboxSelected, E_IF_ZV7_CHECKBOX_100_SELECTED);
    EXPECT_EQ(list.List()->ItemImage(0, CListGRTSignal::Range100Column), CListViewBase::ImageSelectedChoice);
}

TEST_F(ListViews, SelectedModuleIsForgottenOnceRead)
{
    CListModul list(&m_page, &m_lang, &m_basic);
    ASSERT_TRUE(list.Attach(ListId));
    EXPECT_EQ(list.GetSelectedModule(), -1);
    list.AddModule(3);
    list.AddModule(12);
    list.List()->SelectRow(1);
    list.RememberSelection();
    // The answer is the module's number, 12, not the index of its row, 1. Reading it also clears
    // it, so the second call gives -1, as before any selection.
    EXPECT_EQ(list.GetSelectedModule(), 12);
    EXPECT_EQ(list.GetSelectedModule(), -1);
}
