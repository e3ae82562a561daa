// The parameter reader against the scripted DTM: whole reads with busy and
// empty answers, the write run one parameter per tick, choice and
// operation-mode combos, the bus address and the name.
#include <gtest/gtest.h>

#include <QWidget>

#include "dlgs/CParameterBase.h"
#include "dlgs/tests/support/ComApartment.h"
#include "dlgs/tests/support/FakeBrenkDtm.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/DialogTemplate.h"

using namespace dlgstest;
using zv7::ui::CComboBox;

namespace {

T_ZV7_PARAMETER Parameter(ULONG handle, const QString& name, long value = 0)
{
    T_ZV7_PARAMETER p;
    p.name = name;
    p.bWriteable = 1;
    p.value.handle = handle;
    // An int makes the variant a VT_I4, which is why the text refresh test can read the value from
    // lVal.
    p.value.value = CComVariant(static_cast<int>(value));
    return p;
}

class ParameterReader : public ::testing::Test {
protected:
    ComApartment m_apartment;
    void SetUp() override
    {
        m_dtm = new FakeBrenkDtm;
        ASSERT_TRUE(m_reader.Attach(static_cast<IDtm*>(m_dtm.p)));
    }
    // Reads six parameters and marks the given ones as changed by the user.
    void ReadSixAndChange(std::initializer_list<ULONG> changed)
    {
        for (ULONG i = 0; i < 6; ++i)
            m_dtm->parameters.push_back(Parameter(100 + i, QStringLiteral("P%1").arg(i)));
        ASSERT_EQ(m_reader.ReadParameters(), ReadStatus::End);
        for (ULONG key : changed) {
            // Get hands out a copy, so the mark has no effect until Set puts the entry back.
            T_ZV7_PARAMETER entry;
            ASSERT_TRUE(m_reader.Parameters().Get(key, &entry));
            entry.changed = 1;
            m_reader.Parameters().Set(key, entry);
        }
        // Both calls belong after the marking. The run starts at the write position, and the last
        // changed key tells it when to send the last flag and where to end.
        m_reader.m_writePosition = 0;
        m_reader.FindLastChanged();
        m_dtm->ClearLog();
    }

    CComPtr<FakeBrenkDtm> m_dtm;
    QWidget m_page;
    CParameterBase m_reader{&m_page};
};

}  // namespace

TEST_F(ParameterReader, ReadsTheWholeListOrAnswersWhyNot)
{
    struct Case {
        const char* what;
        std::deque<LONG> before;
        LONG end;
        int parameters;
        LONG result;
        ULONG pooled;
    };
    // A busy or not-ready answer before the first record ends the read at once, without a retry.
    // The first row leaves three entries behind, so the 0 in the second row also shows that a read
    // which gets nowhere drops the old list.
    const Case cases[] = {
        {"complete list", {}, ReadStatus::End, 3, ReadStatus::End, 3},
        {"busy first", {ReadStatus::Busy}, ReadStatus::End, 3, ReadStatus::Busy, 0},
        {"no list at all", {}, ReadStatus::Failed, 0, ReadStatus::Failed, 0},
        {"not ready", {ReadStatus::NotReady}, ReadStatus::End, 3, ReadStatus::NotReady, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dtm->parameters.clear();
        for (int i = 0; i < c.parameters; ++i)
            m_dtm->parameters.push_back(Parameter(10 + i, QStringLiteral("P%1").arg(i), i));
        // A fresh script for each row, so that answers left over from the row before cannot leak
        // in.
        m_dtm->parameterScript = FakeEnumeration{};
        m_dtm->parameterScript.before = c.before;
        m_dtm->parameterScript.end = c.end;
        EXPECT_EQ(m_reader.ReadParameters(), c.result);
        EXPECT_EQ(m_reader.Parameters().GetCount(), c.pooled);
    }
    // After busy the next read starts over with the first-call flag and
    // keys the entries 0, 1, 2 in the DTM's order.
    m_dtm->parameters = {Parameter(10, "A"), Parameter(11, "B"), Parameter(12, "C")};
    m_dtm->parameterScript = FakeEnumeration{};
    m_dtm->parameterScript.before = {ReadStatus::Busy};
    EXPECT_EQ(m_reader.ReadParameters(), ReadStatus::Busy);
    // Cleared so that front() is the first call of the new read and not that of the busy one.
    m_dtm->ClearLog();
    EXPECT_EQ(m_reader.ReadParameters(), ReadStatus::End);
    EXPECT_EQ(m_dtm->LogOf("getParameter").front(), "getParameter first 1");
    T_ZV7_PARAMETER second;
    ASSERT_TRUE(m_reader.Parameters().Get(1, &second));
    EXPECT_EQ(second.name, "B");
    EXPECT_EQ(second.value.handle, 11u);
    EXPECT_FALSE(second.changed);
}

TEST_F(ParameterReader, WriteRunSkipsUnchangedEntriesOnePerTick)
{
    ReadSixAndChange({0, 5});
    std::vector<LONG> results;
    // Trace: tick 0 writes key 0 and answers 0; ticks 1 to 4 pass over keys 1 to 4, answering 3
    // without a DTM call; tick 5 writes key 5; tick 6 is past the last changed key and answers 2.
    // Handle 105 carries the last flag because key 5 is the last changed one.
    for (int tick = 0; tick < 7; ++tick)
        results.push_back(m_reader.WriteNextChanged());
    EXPECT_EQ(results, (std::vector<LONG>{0, 3, 3, 3, 3, 0, 2}));
    EXPECT_EQ(m_dtm->LogOf("setParameter"),
              (std::vector<std::string>{"setParameter 100 last 0", "setParameter 105 last 1"}));
    T_ZV7_PARAMETER written;
    // Read from the pool again, since the mark is taken off there after a successful write.
    m_reader.Parameters().Get(5, &written);
    EXPECT_FALSE(written.changed);
}

TEST_F(ParameterReader, WriteAnswersOfTheDtmDecideTheNextStep)
{
    // Busy: the same entry again on the next tick; refused or failed: the
    // run ends with the entry still marked.
    ReadSixAndChange({2});
    m_dtm->setParameterStatuses = {ReadStatus::Busy};
    EXPECT_EQ(m_reader.WriteNextChanged(), 3);  // entry 0
    EXPECT_EQ(m_reader.WriteNextChanged(), 3);  // entry 1
    EXPECT_EQ(m_reader.WriteNextChanged(), 3);  // entry 2: busy
    EXPECT_EQ(m_reader.WriteNextChanged(), 0);  // entry 2 again
    // Key 2 is the only changed entry, so the last flag is 1 on the first attempt and again on the
    // repeat.
    EXPECT_EQ(m_dtm->LogOf("setParameter"),
              (std::vector<std::string>{"setParameter 102 last 1", "setParameter 102 last 1"}));

    // There are two ways to fail: the DTM answers Failed in a call that succeeded, or the call
    // itself fails. In the second case the status reads Record, so the HRESULT has to be checked
    // as well or the entry would count as written.
    for (const auto& [status, hr] : {std::pair{ReadStatus::Failed, S_OK}, std::pair{ReadStatus::Record, E_FAIL}}) {
        ReadSixAndChange({0});
        m_dtm->setParameterStatuses = {status};
        m_dtm->setParameterResult = hr;
        EXPECT_EQ(m_reader.WriteNextChanged(), 1);
        T_ZV7_PARAMETER entry;
        m_reader.Parameters().Get(0, &entry);
        EXPECT_TRUE(entry.changed);
    }
}

TEST_F(ParameterReader, NothingChangedOrReadOnlyEndsTheRun)
{
    ReadSixAndChange({});
    // -1 means that no entry is marked, and the run answers 2 at its first tick without stepping
    // through the list.
    EXPECT_EQ(m_reader.LastChangedKey(), -1);
    EXPECT_EQ(m_reader.WriteNextChanged(), 2);

    ReadSixAndChange({1});
    T_ZV7_PARAMETER entry;
    m_reader.Parameters().Get(1, &entry);
    // The read-only flag is set after the last changed key was found, so key 1 still counts as the
    // end of the run. Key 0 gives 3, then key 1 is passed over without a write and the run answers
    // 2 from there on.
    entry.bReadOnly = 1;
    m_reader.Parameters().Set(1, entry);
    EXPECT_EQ(m_reader.WriteNextChanged(), 3);
    EXPECT_EQ(m_reader.WriteNextChanged(), 2);
    EXPECT_EQ(m_reader.WriteNextChanged(), 2);
    EXPECT_TRUE(m_dtm->LogOf("setParameter").empty());
}

TEST_F(ParameterReader, TextRefreshKeepsValuesAndEdits)
{
    T_ZV7_PARAMETER choice = Parameter(20, "Range", 1);
    // The entry uses choice list 7 and its current choice has handle 71. The refresh finds the new
    // text by that handle.
    choice.value.choice = T_ZV7_CHOICE{1, 7, "4-20 mA", 71};
    m_dtm->parameters = {Parameter(10, "Messbereich", 5), choice};
    m_dtm->choices[7] = {{L"0-20 mA", 70}, {L"4-20 mA", 71}};
    ASSERT_EQ(m_reader.ReadParameters(), ReadStatus::End);
    T_ZV7_PARAMETER edited;
    m_reader.Parameters().Get(0, &edited);
    edited.changed = 1;
    // The DTM still holds 5, so the 9 expected below can only be the user's edit.
    edited.value.value = CComVariant(9);
    m_reader.Parameters().Set(0, edited);

    // Only texts change at the DTM, as after a change of language.
    m_dtm->parameters[0].name = "Measuring range";
    m_dtm->choices[7] = {{L"0-20 mA", 70}, {L"4..20 mA", 71}};
    EXPECT_EQ(m_reader.RefreshTexts(), ReadStatus::End);
    T_ZV7_PARAMETER first, second;
    m_reader.Parameters().Get(0, &first);
    m_reader.Parameters().Get(1, &second);
    EXPECT_EQ(first.name, "Measuring range");
    EXPECT_TRUE(first.changed);
    EXPECT_EQ(first.value.value.lVal, 9);
    EXPECT_EQ(second.value.choice.currentChoiceString, "4..20 mA");
}

TEST_F(ParameterReader, ChoiceCombosAppendAndKeepHandles)
{
    // FillChoiceCombo looks the combo up by its id on the page given to the reader, so the control
    // has to exist there before the first fill.
    static constexpr zv7::ui::DialogItem items[] = {{300, zv7::ui::ControlKind::ComboBox, 0, 0, 50, 60, 0, nullptr}};
    zv7::ui::BuildDialog(zv7::ui::DialogTemplate{106, 100, 100, items}, &m_page);
    auto* combo = zv7::ui::DialogControlAs<CComboBox>(&m_page, 300);
    ASSERT_NE(combo, nullptr);
    // Filling does not clear the combo. The two choices land at combo indexes 1 and 2, while
    // Choices() counts from 0 within the list, so "60 Hz" is combo index 2 but key 1.
    combo->addItem("kept");
    m_dtm->choices[4] = {{L"50 Hz", 40}, {L"60 Hz", 41}};
    // Unlike ReadParameters, the fill asks again at once after a busy answer, within a single
    // call.
    m_dtm->choiceScript.before = {ReadStatus::Busy};
    EXPECT_EQ(m_reader.FillChoiceCombo(4, 300), combo);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), "60 Hz");
    ULONG handle = 0;
    EXPECT_TRUE(m_reader.Choices().Get(1, &handle));
    EXPECT_EQ(handle, 41u);

    // A list the DTM does not know leaves the combo as it was.
    EXPECT_EQ(m_reader.FillChoiceCombo(99, 300), combo);
    EXPECT_EQ(combo->count(), 3);
    // The combo keeps its items, but the handles are emptied. After a failed fill the two no
    // longer match.
    EXPECT_EQ(m_reader.Choices().GetCount(), 0u);

    // A list that stays busy is given up after 64 calls.
    m_dtm->ClearLog();
    m_dtm->choiceScript.always = ReadStatus::Busy;
    m_reader.FillChoiceCombo(4, 300);
    EXPECT_EQ(m_dtm->LogOf("getChoice").size(), static_cast<std::size_t>(AgainAtOnceLimit));
    EXPECT_EQ(combo->count(), 3);

    QString text = "unchanged";
    m_dtm->choiceScript = FakeEnumeration{};
    // The handle comes first, then the list. Here 40 is looked up in list 4.
    EXPECT_TRUE(m_reader.GetChoiceText(40, 4, text));
    EXPECT_EQ(text, "50 Hz");
    text = "unchanged";
    // A handle missing from a known list still answers true and leaves the text alone. Only an
    // unknown list gives false, so true does not mean that the text was set.
    EXPECT_TRUE(m_reader.GetChoiceText(49, 4, text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_FALSE(m_reader.GetChoiceText(40, 99, text));
}

TEST_F(ParameterReader, OperationModesSelectTheCurrentModule)
{
    CComboBox combo;
    // The last field is 2 in both records and matches the second one, which becomes the current
    // mode at index 1. With 9 further down, no record matches.
    m_dtm->operationModes = {{1, L"AI8", 1, 2}, {2, L"AI4", 2, 2}};
    m_dtm->operationModeScript.before = {ReadStatus::Busy};
    EXPECT_TRUE(m_reader.FillOperationModeCombo(&combo));
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1), "2 - AI4");
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(m_reader.CurrentOperationModeIndex(), 1);
    ULONG module = 0;
    EXPECT_TRUE(m_reader.OperationModes().Get(0, &module));
    EXPECT_EQ(module, 1u);

    // No entry is the current one: nothing selected, the index stays.
    CComboBox other;
    m_dtm->operationModes = {{1, L"AI8", 1, 9}, {2, L"AI4", 2, 9}};
    // True means that the list was read, not that a mode was selected.
    EXPECT_TRUE(m_reader.FillOperationModeCombo(&other));
    EXPECT_EQ(other.currentIndex(), -1);
    EXPECT_EQ(m_reader.CurrentOperationModeIndex(), 1);

    m_dtm->operationModeScript.always = ReadStatus::Busy;
    m_dtm->ClearLog();
    // A DTM that stays busy is given up after the same number of calls as for the choices, and the
    // answer is false.
    EXPECT_FALSE(m_reader.FillOperationModeCombo(&other));
    EXPECT_EQ(m_dtm->LogOf("getOperationMode").size(), static_cast<std::size_t>(AgainAtOnceLimit));

    EXPECT_TRUE(m_reader.SetOperatingMode(2));
    EXPECT_EQ(m_dtm->LogOf("setOperationMode"), std::vector<std::string>{"setOperationMode 2"});
}

TEST_F(ParameterReader, AddressAndNameAreWrittenOnlyWhenAllowed)
{
    CParameterBase::BusAddress address;
    CParameterBase::Name name;
    m_dtm->busAddress = T_IF_BUS_ADDRESS{1, 5};
    // Read into the reader's own member, because WriteAddress takes the address and its flags from
    // there.
    ASSERT_TRUE(m_reader.ReadAddressAndName(m_reader.m_address, name));
    m_reader.m_address.address = 7;
    m_reader.m_address.changed = 1;
    // 2 means that the step is over, which also holds for a read-only address: the change is
    // marked, but no call is made.
    EXPECT_EQ(m_reader.WriteAddress(), 2);
    EXPECT_TRUE(m_dtm->LogOf("setBusAddress").empty());

    m_dtm->busAddress = T_IF_BUS_ADDRESS{0, 5};
    // This read fills the local address, so the reader's member keeps its old read-only flag,
    // cleared by hand below, and its changed mark from above.
    ASSERT_TRUE(m_reader.ReadAddressAndName(address, name));
    EXPECT_EQ(name.name, "KPX1");
    m_reader.m_address.bReadOnly = 0;
    m_reader.m_address.address = 7;
    m_dtm->setBusAddressResult = E_FAIL;
    // A failed write answers 3 and keeps the mark, so the next call tries again. That second try
    // succeeds, answers 2 and removes the mark, hence two log entries for address 7.
    EXPECT_EQ(m_reader.WriteAddress(), 3);
    EXPECT_TRUE(m_reader.m_address.changed);
    m_dtm->setBusAddressResult = S_OK;
    EXPECT_EQ(m_reader.WriteAddress(), 2);
    EXPECT_FALSE(m_reader.m_address.changed);
    EXPECT_EQ(m_dtm->LogOf("setBusAddress"), (std::vector<std::string>{"setBusAddress 7", "setBusAddress 7"}));

    EXPECT_TRUE(m_reader.WriteName("Station 2"));
    m_dtm->nameReadOnly = 1;
    // The reader learns of the read-only name only through this read. After it, WriteName still
    // answers true but leaves the DTM alone.
    ASSERT_TRUE(m_reader.ReadAddressAndName(address, name));
    EXPECT_TRUE(m_reader.WriteName("Station 3"));
    EXPECT_EQ(m_dtm->LogOf("setName"), std::vector<std::string>{"setName Station 2"});
}
