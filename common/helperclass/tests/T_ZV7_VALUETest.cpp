/*
 * Pins down how a T_ZV7_VALUE behaves as a value: how it starts, copies, clears, assigns to itself
 * and reacts to a copy that fails. Those tests, apart from the one for a new record, start from
 * FilledRecord and change or copy the result, then compare single members, with NameOf reading the
 * name variant. The last test builds small records of its own and checks when VersionTextOf turns
 * a packed number into a version text.
 */
#include "common/helperclass/T_ZV7_VALUE.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives flags, numbers, enums, texts and variants at several nesting depths a value other than
// their initial one, so a copy or Clear that skips one of them shows up. Members not set here,
// such as signal.messInt, keep their initial state.
T_ZV7_VALUE FilledRecord()
{
    T_ZV7_VALUE record;
    record.bInsecure = 1;
    record.handle = 4711;
    record.visible = 1;
    record.bReadOnly = 1;
    record.nr.vValue = CComVariant(12);
    record.name.bWriteable = 1;
    record.name.vValue = CComVariant(L"Messbereich");
    record.tooltip.vValue = CComVariant(L"Tipp");
    record.value.vValue = CComVariant(3.5);
    record.choice.bValid = 1;
    record.choice.currentChoiceString = L"4..20 mA";
    record.mapping.eDatatyp = PQ_IF_ZV7VALUE_DATATYP_U16;
    record.mapping.uoffsetByteSB = 4;
    record.mapping.ubitLen = 16;
    record.limit.bValid = 1;
    record.limit.lower.vValue = CComVariant(0);
    record.limit.upper.vValue = CComVariant(100);
    record.signal.bValid = 1;
    record.signal.tag = L"TI-101";
    record.signal.unit = L"mA";
    record.signal.registerCoil.registerCoil = L"30001";
    record.signal.digiMax.vValue = CComVariant(27648);
    record.signal.messPhys.vValue = CComVariant(12.5);
    record.signal.limitPhys.upper.vValue = CComVariant(20.0);
    record.signal.checkbox = E_IF_ZV7_CHECKBOX_ANALOG;
    record.icon = E_IF_ZV7_ICON_MAINTENANCE_REQUIRED;
    return record;
}

std::wstring NameOf(const T_ZV7_VALUE& record)
{
    // The type is checked before bstrVal is read because the variant's members share storage; a
    // cleared name yields the marker text and fails the comparison instead of being read as a
    // pointer.
    return record.name.vValue.vt == VT_BSTR ? std::wstring(record.name.vValue.bstrVal) : L"<no text>";
}

TEST(T_ZV7_VALUETest, NewRecordIsZeroAndEmpty)
{
    const T_ZV7_VALUE record;
    EXPECT_EQ(0, record.bInsecure);
    EXPECT_EQ(0, record.handle);
    EXPECT_EQ(0, record.choice.uChoicelistHandle);
    EXPECT_EQ(0, record.mapping.eDatatyp);
    EXPECT_EQ(0u, record.mapping.ubitLen);
    EXPECT_EQ(0u, record.signal.alarmLen);
    EXPECT_EQ(VT_EMPTY, record.value.vValue.vt);
    // A null m_str means that no string has been allocated at all, which is stricter than an empty
    // text.
    EXPECT_EQ(nullptr, record.signal.tag.m_str);
}

TEST(T_ZV7_VALUETest, CopyOwnsItsTextsAndVariants)
{
    // Held on the heap so that the source can be destroyed before the copies are examined.
    auto source = std::make_unique<T_ZV7_VALUE>(FilledRecord());
    T_ZV7_VALUE copy(*source);
    T_ZV7_VALUE assigned;
    assigned = *source;
    // Clearing and then destroying the source exposes a shallow copy: a shared string pointer
    // would now refer to freed memory.
    source->Clear();
    source.reset();
    for (const T_ZV7_VALUE* record : {&copy, &assigned}) {
        EXPECT_EQ(L"Messbereich", NameOf(*record));
        EXPECT_EQ(L"TI-101", record->signal.tag.ToWString());
        EXPECT_EQ(L"4..20 mA", record->choice.currentChoiceString.ToWString());
        EXPECT_EQ(4711, record->handle);
        EXPECT_EQ(20.0, record->signal.limitPhys.upper.vValue.dblVal);
        EXPECT_EQ(E_IF_ZV7_ICON_MAINTENANCE_REQUIRED, record->icon);
    }
}

TEST(T_ZV7_VALUETest, ClearEmptiesTextsAndVariantsOnly)
{
    T_ZV7_VALUE record = FilledRecord();
    record.Clear();
    // Clear leaves flags, handle, mapping and enums alone, so a cleared record still carries its
    // old handle and bValid values.
    EXPECT_EQ(1, record.bInsecure);
    EXPECT_EQ(4711, record.handle);
    EXPECT_EQ(1, record.name.bWriteable);
    EXPECT_EQ(1, record.choice.bValid);
    EXPECT_EQ(PQ_IF_ZV7VALUE_DATATYP_U16, record.mapping.eDatatyp);
    EXPECT_EQ(16u, record.mapping.ubitLen);
    EXPECT_EQ(1, record.signal.bValid);
    EXPECT_EQ(E_IF_ZV7_CHECKBOX_ANALOG, record.signal.checkbox);
    EXPECT_EQ(E_IF_ZV7_ICON_MAINTENANCE_REQUIRED, record.icon);

    for (const T_VALUE_ITEM* item :
         {&record.nr, &record.name, &record.tooltip, &record.value, &record.limit.lower, &record.limit.upper,
          &record.signal.digiMax, &record.signal.messPhys, &record.signal.limitPhys.upper})
        EXPECT_EQ(VT_EMPTY, item->vValue.vt);
    // std::addressof is needed because CComBSTR overloads the & operator to return the address of
    // its inner BSTR.
    for (const CComBSTR* text :
         {std::addressof(record.choice.currentChoiceString), std::addressof(record.signal.tag),
          std::addressof(record.signal.unit), std::addressof(record.signal.registerCoil.registerCoil)})
        EXPECT_TRUE(text->IsEmpty());
}

TEST(T_ZV7_VALUETest, SelfAssignmentKeepsTheRecord)
{
    T_ZV7_VALUE record = FilledRecord();
    T_ZV7_VALUE& alias = record;
    // An assignment that released the target's strings before copying would destroy its own source
    // here.
    record = alias;
    EXPECT_EQ(L"Messbereich", NameOf(record));
    EXPECT_EQ(L"mA", record.signal.unit.ToWString());
}

// A value that cannot be copied must not leave a half-copied record behind.
TEST(T_ZV7_VALUETest, FailedCopyThrowsAndLeavesTargetAsItWas)
{
    T_ZV7_VALUE broken = FilledRecord();
    // Plants a variant type that cannot be copied deep inside the record, so the assignment fails
    // on a nested member.
    broken.signal.messInt.vValue.vt = 0x0FFF;
    T_ZV7_VALUE target;
    target.handle = 1;
    target.name.vValue = CComVariant(L"alt");
    EXPECT_THROW(target = broken, CComError);
    // Target keeps its own 1 and "alt"; 4711 or "Messbereich" would mean that part of the source
    // had already been written.
    EXPECT_EQ(1, target.handle);
    EXPECT_EQ(L"alt", NameOf(target));
    // Restores a valid type so that the destructor of broken clears an ordinary empty variant.
    broken.signal.messInt.vValue.vt = VT_EMPTY;
}

TEST(T_ZV7_VALUETest, AVersionValueReadsAsMajorMinorAndOthersAsTheirType)
{
    struct Case {
        E_ZV7_VALUE_DISPLAY display;
        CComVariant value;
        const wchar_t* text;  // null: shown as its type says
    };
    // The top byte is the major number, the next the minor, and the low 16 bits a third part shown
    // only when not zero: 0x01020000 gives 1.2, 0xFF0A0007 gives 255.10.7. That second value is
    // negative as a LONG, so the bytes must be read unsigned. A float, an empty variant or another
    // display kind gives no version text.
    const Case cases[] = {
        {E_ZV7_VALUE_DISPLAY_VERSION, CComVariant(static_cast<LONG>(0x01020000)), L"1.2"},
        {E_ZV7_VALUE_DISPLAY_VERSION, CComVariant(static_cast<LONG>(0xFF0A0007u)), L"255.10.7"},
        {E_ZV7_VALUE_DISPLAY_VERSION, CComVariant(static_cast<ULONG>(0x00000000)), L"0.0"},
        {E_ZV7_VALUE_DISPLAY_VERSION, CComVariant(2.5F), nullptr},
        {E_ZV7_VALUE_DISPLAY_VERSION, CComVariant(), nullptr},
        {E_ZV7_VALUE_DISPLAY_NUMBER, CComVariant(static_cast<LONG>(0x01020000)), nullptr},
    };
    for (const Case& c : cases) {
        T_ZV7_VALUE record;
        record.display = c.display;
        record.value.vValue = c.value;
        // A preset text shows that VersionTextOf leaves its output alone when it returns false.
        std::wstring text = L"untouched";
        EXPECT_EQ(c.text != nullptr, VersionTextOf(record, &text)) << (c.text ? "" : "not a version");
        EXPECT_EQ(c.text ? std::wstring(c.text) : std::wstring(L"untouched"), text);
    }
}

}  // namespace
