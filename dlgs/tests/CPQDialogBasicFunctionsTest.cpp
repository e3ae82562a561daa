// A page's link to its DTM: the status record in the status bar's parts,
// texts with the caller's default, the data-set lock, the edit check, and
// the library's own string table.
#include <gtest/gtest.h>

#include "dlgs/CPQDialogBasicFunctions.h"
#include "dlgs/DialogLibraryStrings.h"
#include "dlgs/tests/support/ComApartment.h"
#include "dlgs/tests/support/FakeBrenkDtm.h"
#include "common/fdthelperclass/CGUILangResources.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CStatusBar.h"

using namespace dlgstest;
using zv7::ui::CStatusBar;
using Link = CPQDialogBasicFunctions;

namespace {

// The arguments fill the record by position, so their order has to match the fields of
// T_IF_STATUS. In the table below the second byte picks between icons 354 and 355 while activity
// is 1.
T_IF_STATUS Status(BYTE activity, BYTE second, LONG function, LONG connection, LONG diagnosis)
{
    return T_IF_STATUS{activity, second, function, connection, diagnosis};
}

// Members are built in the order they stand here and destroyed in reverse. The apartment comes
// first so that it outlives the COM pointer, and m_link comes last because its initializer takes
// the addresses of m_owner, m_lang and m_bar.
class BasicFunctions : public ::testing::Test {
protected:
    ComApartment m_apartment;
    void SetUp() override
    {
        m_bar.SetParts({100, 200, 300, 350, 400, 450, -1});
        m_dtm = new FakeBrenkDtm;
        // The tips the tests expect are these strings, so a part that looks up another text id
        // cannot pass.
        m_dtm->texts = {{30317, L"Offline"}, {30319, L"Online"},  {30332, L"Busy"},   {30327, L"Reading"},
                        {30333, L"Good"},    {30336, L"Failure"}, {30315, L"Changed"}};
        ASSERT_TRUE(m_link.Attach(static_cast<IDtm*>(m_dtm.p)));
    }
    // Icon number and tip of a part.
    std::pair<int, QString> Part(int part) const { return {m_bar.Part(part).state, m_bar.Part(part).tip}; }

    CComPtr<FakeBrenkDtm> m_dtm;
    CStatusBar m_bar;
    QWidget m_owner;
    CGUILangResources m_lang{DialogLibraryStrings()};
    Link m_link{&m_owner, &m_lang, &m_bar};
};

}  // namespace

TEST_F(BasicFunctions, TheStatusRecordBecomesIconsAndTipsOfTheParts)
{
    using P = std::pair<int, QString>;
    struct Step {
        T_IF_STATUS record;
        P connection, activity, function, diagnosis;
        bool changed, selectSignals;
    };
    // The rows run in order on one link and build on each other. Connection going from 1 to 2 in
    // the third row raises the changed flag, and the fourth row still sees it because nothing
    // resets it in between. Its Online and Reading are likewise left over from the third row, and
    // SelectSignals is true only for diagnosis 4.
    const Step steps[] = {
        // Activity blinks: 354, 355, 354.
        {Status(1, 0, 1, 0, 1), P{306, "Offline"}, P{354, "Busy"}, P{311, "Reading"}, P{303, "Good"}, false, false},
        {Status(1, 1, 1, 0, 4), P{306, "Offline"}, P{355, "Busy"}, P{311, "Reading"}, P{301, "Failure"}, false, true},
        {Status(1, 0, 1, 2, 0), P{308, "Online"}, P{354, "Busy"}, P{311, "Reading"}, P{0, ""}, true, false},
        // Values outside the tables leave their parts; an activity byte
        // other than 1 clears part 1.
        {Status(2, 0, 4, 3, 5), P{308, "Online"}, P{0, ""}, P{311, "Reading"}, P{0, ""}, true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.connection.first);
        m_dtm->statuses = {step.record};
        EXPECT_EQ(m_link.UpdateStatusBar(1009), Link::StatusShown);
        EXPECT_EQ(Part(Link::PartConnection), step.connection);
        EXPECT_EQ(Part(Link::PartActivity), step.activity);
        EXPECT_EQ(Part(Link::PartFunction), step.function);
        EXPECT_EQ(Part(Link::PartDiagnosis), step.diagnosis);
        EXPECT_EQ(m_link.StatusChanged(), step.changed);
        EXPECT_EQ(m_link.SelectSignals(), step.selectSignals);
    }
    EXPECT_EQ(m_dtm->LogEntries().back(), "getStatus 1009");

    // The changed flag rises only on a change of the connection state and
    // stays until the page that reads it resets it.
    m_link.ResetStatusChanged();
    // Connection 3 has no entry in the table, so it raises no flag although the last state shown
    // was 2. Connection 1 below is a known state and does raise it.
    m_dtm->statuses = {Status(0, 0, 0, 3, 0)};
    m_link.UpdateStatusBar(1009);
    EXPECT_FALSE(m_link.StatusChanged());
    m_dtm->statuses = {Status(0, 0, 0, 1, 0)};
    m_link.UpdateStatusBar(1009);
    EXPECT_TRUE(m_link.StatusChanged());

    // A failed read changes nothing.
    m_dtm->statusResult = E_FAIL;
    // Had this record been used, part 1 would show icon 355. It stays empty, as the activity byte
    // 0 of the previous record left it.
    m_dtm->statuses = {Status(1, 1, 0, 0, 0)};
    EXPECT_EQ(m_link.UpdateStatusBar(1009), Link::StatusReadFailed);
    EXPECT_EQ(Part(Link::PartActivity), (P{0, ""}));
    // Without a DTM attached there is nothing to ask, which counts as a failed read too.
    Link unattached(&m_owner, &m_lang, &m_bar);
    EXPECT_EQ(unattached.UpdateStatusBar(1009), Link::StatusReadFailed);
}

TEST_F(BasicFunctions, StatusIconsAreResourcesOfTheLibrary)
{
    // QIcon reports no error for a missing file, so each icon is rendered and the pixmap checked.
    // The number is printed on failure to tell which resource is absent.
    for (int icon : {202, 291, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 354, 355})
        EXPECT_FALSE(QIcon(QStringLiteral(":/%1.svg").arg(icon)).pixmap(16, 16).isNull()) << icon;
    m_link.SetStatusIcon(Link::PartPendingWrite, Link::StatePendingWrite);
    EXPECT_EQ(Part(Link::PartPendingWrite), (std::pair<int, QString>{202, "Changed"}));
    // State 0 removes the icon and the tip together, so no "Changed" remains on an empty part.
    m_link.SetStatusIcon(Link::PartPendingWrite, 0);
    EXPECT_EQ(Part(Link::PartPendingWrite), (std::pair<int, QString>{0, ""}));
}

TEST_F(BasicFunctions, TextsKeepTheCallersDefaultWhenTheDtmLacksThem)
{
    // The string is both input and output here: what the caller puts in is what stays when the id
    // is unknown.
    CComBSTR text(L"default");
    m_link.GetText(99999, text);
    EXPECT_EQ(std::wstring(text), L"default");
    m_link.GetText(30317, text);
    EXPECT_EQ(std::wstring(text), L"Offline");
    EXPECT_EQ(m_link.GetText(99999, QStringLiteral("mm")), "mm");

    // Attach fails without the properties interface. Text 30317 exists in the DTM, yet the link
    // can no longer reach it and gives back the default.
    m_dtm->offerProperties = false;
    Link without(&m_owner, &m_lang, &m_bar);
    EXPECT_FALSE(without.Attach(static_cast<IDtm*>(m_dtm.p)));
    EXPECT_EQ(without.GetText(30317, QStringLiteral("kept")), "kept");
    EXPECT_FALSE(without.LockDataSet());
}

TEST_F(BasicFunctions, TheLockIsTheDtmsAnswer)
{
    EXPECT_TRUE(m_link.LockDataSet());
    EXPECT_TRUE(m_link.UnlockDataSet());
    m_dtm->grantLock = false;
    EXPECT_FALSE(m_link.LockDataSet());
    // After Detach the link has no DTM to pass the call to, so the unlock that succeeded above now
    // answers false.
    EXPECT_TRUE(m_link.Detach());
    EXPECT_FALSE(m_link.UnlockDataSet());
}

TEST_F(BasicFunctions, AnEditTextOverItsLimitIsCutAndAChangeIsStored)
{
    zv7::ui::CEdit edit;
    // With a limit of 10, nine characters are cut to eight, two below the limit, and the cursor
    // lands at the new end. The stored text equals what was entered, so without the cut there
    // would be nothing to report.
    edit.SetLimit(10);
    edit.SetText(QStringLiteral("123456789"));
    QString stored = QStringLiteral("123456789");
    EXPECT_FALSE(m_link.CheckEditText(&edit, stored));
    EXPECT_EQ(edit.Text(), "12345678");
    EXPECT_EQ(edit.cursorPosition(), 8);

    // The eight characters now fit but differ from the stored text: the answer is false and the
    // new text is stored. The next call finds neither a cut nor a difference and answers true.
    stored = QStringLiteral("1234");
    EXPECT_FALSE(m_link.CheckEditText(&edit, stored));
    EXPECT_EQ(stored, "12345678");
    EXPECT_TRUE(m_link.CheckEditText(&edit, stored));
}

TEST_F(BasicFunctions, TheLibrarysOwnTextInBothLanguages)
{
    m_lang.SetGUIInterface(static_cast<IPQ_GUIInterface*>(m_dtm.p));
    CComBSTR text;
    // The interface is set once and only the language number changes, so LoadString has to ask for
    // the language at each call instead of remembering it. 0 gives German, 1 English.
    m_dtm->language = 0;
    EXPECT_TRUE(m_lang.LoadString(IDS_UNKNOWN_ERROR, text));
    EXPECT_EQ(std::wstring(text), L"Unbekannter Fehler");
    m_dtm->language = 1;
    EXPECT_TRUE(m_lang.LoadString(IDS_UNKNOWN_ERROR, text));
    EXPECT_EQ(std::wstring(text), L"Unknown Error");
    EXPECT_FALSE(m_lang.LoadString(IDS_FILE_NOT_WRITTEN + 1, text));
}
