// A module's value collections over the bundled catalogue, served by the
// real database server: offline reading and writing, the texts and icons of
// the values handed out, and the collections' share of the data set's
// stream. The station side is ValueJobStation.cpp's.
#include "servicebus/CZV7ValueCollection.h"
#include "servicebus/tests/support/CatalogueServer.h"
#include "servicebus/tests/support/FakeValueOwner.h"
#include "servicebus/tests/support/StreamBytes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// From the bundled catalogue: an 8-channel analog input with a hidden
// parameter, and 16 digital inputs.
constexpr int AnalogInput = 1;
constexpr int DigitalInputs = 4;
// Must stay an identifier the catalogue does not describe: the offline read test relies on its
// load succeeding with zero values.
constexpr int UnknownModule = 987654;

// The collections get raw pointers to the server's proxy, the change id and the language texts.
// They are locals of the test bodies, so they end before these members do; a collection kept in
// the fixture would have to be declared below them.
class ValueCollectionTest : public ::testing::Test {
protected:
    // A refused load is only recorded as a failure, and the collection is returned all the same. A
    // test that expects a refusal therefore builds its collection directly, as the one with kind 2
    // does.
    std::unique_ptr<CZV7ValueCollection> Make(int kind, int module)
    {
        auto collection = std::make_unique<CZV7ValueCollection>(server.proxy.get(), kind, false, &changeId);
        collection->SetLanguageResources(&language);
        EXPECT_TRUE(collection->LoadDescriptions(module));
        return collection;
    }

    // Every value an offline read delivers, until it reports no further value.
    std::vector<T_ZV7_VALUE> ReadOffline(CZV7ValueCollection& collection, int& lastStatus, int& lastInsecure)
    {
        std::vector<T_ZV7_VALUE> values;
        // Only the first step passes true for the second argument, so that the read starts at the
        // beginning and each later call continues from there. The bound turns a read that never
        // reports its end into a failure instead of a hang.
        for (int step = 0; step < 1000; ++step) {
            T_ZV7_VALUE out;
            int status = 0;
            EXPECT_TRUE(collection.ReadValues(false, step == 0, false, &out, &status));
            // The closing record is no value and is not collected, but its bInsecure is handed out
            // because the callers check that flag too. With no values at all this happens at step
            // 0 and the result is empty.
            if (status != CZV7ValueCollection::StatusDelivered) {
                lastStatus = status;
                lastInsecure = out.bInsecure;
                return values;
            }
            values.push_back(out);
        }
        ADD_FAILURE() << "the read never ended";
        return values;
    }

    CatalogueServer server;
    FakeChangeId changeId;
    FakeLanguageResources language;
};

TEST_F(ValueCollectionTest, OfflineReadsVouchOnlyForParameters)
{
    struct Case {
        int kind;
        int insecure;
    };
    for (const Case c : {Case{CZV7ValueCollection::KindParameters, 0}, Case{CZV7ValueCollection::KindSignals, 1},
                         Case{CZV7ValueCollection::KindDiagnoses, 1}}) {
        SCOPED_TRACE(c.kind);
        auto collection = Make(c.kind, AnalogInput);
        ASSERT_GT(collection->GetValueCount(), 0);
        int status = 0;
        // Neither 0 nor 1, so that a flag the read left unset cannot pass for the expected one.
        int insecure = -1;
        for (const T_ZV7_VALUE& value : ReadOffline(*collection, status, insecure)) {
            EXPECT_EQ(value.bInsecure, c.insecure);
            EXPECT_NE(value.visible, 0);
            EXPECT_EQ(value.name.vValue.vt, VT_BSTR);
        }
        EXPECT_EQ(status, CZV7ValueCollection::StatusNoMore);
        EXPECT_EQ(insecure, c.insecure);
    }

    // A module the database does not describe has no values, which is no failure.
    auto none = Make(CZV7ValueCollection::KindParameters, UnknownModule);
    EXPECT_EQ(none->GetValueCount(), 0);
    int status = 0;
    int insecure = -1;
    EXPECT_TRUE(ReadOffline(*none, status, insecure).empty());
    EXPECT_EQ(status, CZV7ValueCollection::StatusNoMore);
    CZV7ValueCollection unknownKind(server.proxy.get(), 2, false, &changeId);
    EXPECT_FALSE(unknownKind.LoadDescriptions(AnalogInput));
}

TEST_F(ValueCollectionTest, HiddenValuesAreSkippedByReadsButNotByDirectAccess)
{
    auto parameters = Make(CZV7ValueCollection::KindParameters, AnalogInput);
    std::set<LONG> hidden;
    std::set<LONG> shown;
    LONG handle = 0;
    T_ZV7_VALUE record;
    // The enumeration hands out hidden records too, which makes it the reference for what the
    // reads may leave out. Passing true starts at the first value, and the loop ends when the call
    // returns false.
    for (bool first = true; parameters->GetNextValue(first, &handle, &record); first = false)
        (record.visible == 0 ? hidden : shown).insert(handle);
    ASSERT_FALSE(hidden.empty()) << "the analog input has a hidden parameter";

    int status = 0;
    int insecure = 0;
    std::set<LONG> delivered;
    for (const T_ZV7_VALUE& value : ReadOffline(*parameters, status, insecure))
        delivered.insert(value.handle);
    EXPECT_EQ(delivered, shown);
    for (LONG h : hidden) {
        EXPECT_TRUE(parameters->GetValue(h, &record));
        EXPECT_EQ(record.handle, h);
    }
    std::vector<LONG> onlyHidden(hidden.begin(), hidden.end());
    // Finding nothing visible is no error: the call returns true and only the status tells. With a
    // visible handle appended last, the second call has to pass over the hidden ones before it
    // delivers.
    EXPECT_TRUE(parameters->GetFirstVisibleValue(onlyHidden, &record, &status));
    EXPECT_EQ(status, CZV7ValueCollection::StatusNoMore);
    onlyHidden.push_back(*shown.begin());
    EXPECT_TRUE(parameters->GetFirstVisibleValue(onlyHidden, &record, &status));
    EXPECT_EQ(status, CZV7ValueCollection::StatusDelivered);
    EXPECT_EQ(record.handle, *shown.begin());
    EXPECT_FALSE(parameters->GetValue(-12345, &record));
}

TEST_F(ValueCollectionTest, QuietDiagnosesWithoutChoiceAreSkippedAndAnActiveOneShowsItsName)
{
    auto diagnoses = Make(CZV7ValueCollection::KindDiagnoses, AnalogInput);
    // The catalogue's diagnoses start at zero: none is reported.
    LONG quiet = 0;
    for (ULONG i = 0; i < static_cast<ULONG>(diagnoses->GetValueCount()); ++i) {
        T_ZV7_VALUE record;
        ASSERT_TRUE(diagnoses->GetValueAt(i, &record));
        if (record.choice.bValid == 0 && record.mapping.eDatatyp == PQ_IF_ZV7VALUE_DATATYP_BOOLEAN &&
            record.visible != 0 && quiet == 0) {
            quiet = record.handle;
            EXPECT_EQ(record.icon, E_IF_ZV7_ICON_DIAGNOSIS_DEACTIVATED);
        }
    }
    ASSERT_NE(quiet, 0) << "a boolean diagnosis without a choice list";
    int status = 0;
    int insecure = 0;
    for (const T_ZV7_VALUE& value : ReadOffline(*diagnoses, status, insecure))
        EXPECT_NE(value.handle, quiet);

    // Once the diagnosis is active, it is read with its name as choice text.
    T_ZV7_VALUE active;
    // Starting from the stored record keeps the other fields as they were. SetValue is used since
    // WriteValue refuses diagnoses.
    ASSERT_TRUE(diagnoses->GetValue(quiet, &active));
    active.value.vValue = CComVariant(true);
    ASSERT_TRUE(diagnoses->SetValue(quiet, active));
    bool seen = false;
    for (const T_ZV7_VALUE& value : ReadOffline(*diagnoses, status, insecure)) {
        if (value.handle != quiet)
            continue;
        seen = true;
        EXPECT_EQ(value.icon, E_IF_ZV7_ICON_FAILURE);
        EXPECT_EQ(value.choice.bValid, 1);
        ASSERT_EQ(value.name.vValue.vt, VT_BSTR);
        EXPECT_EQ(std::wstring(value.choice.currentChoiceString), std::wstring(value.name.vValue.bstrVal));
    }
    // Without this the test would pass when the loop never met the diagnosis, as the checks above
    // run only for its handle.
    EXPECT_TRUE(seen);
}

TEST_F(ValueCollectionTest, OfflineWritesChangeThePoolAndRefuseWhatCannotBeStored)
{
    auto parameters = Make(CZV7ValueCollection::KindParameters, DigitalInputs);
    LONG handle = 0;
    T_ZV7_VALUE record;
    ASSERT_TRUE(parameters->GetNextValue(true, &handle, &record));
    ASSERT_EQ(record.value.vValue.vt, VT_UI1) << "the digital inputs' first parameter is a byte";
    int status = 0;

    // The int 17 makes a VT_I4 variant while the pool holds a VT_UI1, so the write has to convert
    // it. The comparison below is with BYTE(17) because variants of different types do not compare
    // equal.
    record.value.vValue = CComVariant(17);
    ASSERT_TRUE(parameters->WriteValue(false, true, record, &status));
    EXPECT_EQ(status, CZV7ValueCollection::StatusDelivered);
    T_ZV7_VALUE stored;
    ASSERT_TRUE(parameters->GetValue(handle, &stored));
    EXPECT_TRUE(stored.value.vValue == CComVariant(BYTE(17))) << "in the stored type";

    struct Refusal {
        const char* name;
        LONG handle;
        CComVariant value;
    };
    const Refusal refusals[] = {
        {"a text that is no number", handle, CComVariant(L"viel")},
        {"an unknown handle", -777, CComVariant(1)},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        T_ZV7_VALUE written = record;
        written.handle = r.handle;
        written.value.vValue = r.value;
        // A refusal shows in the status, not in the return value, which stays true. The check
        // below reads the original handle in both cases, so it also proves that the write to the
        // unknown handle did not change this parameter.
        ASSERT_TRUE(parameters->WriteValue(false, true, written, &status));
        EXPECT_EQ(status, CZV7ValueCollection::StatusFailed);
        ASSERT_TRUE(parameters->GetValue(handle, &stored));
        EXPECT_TRUE(stored.value.vValue == CComVariant(BYTE(17)));
    }

    auto diagnoses = Make(CZV7ValueCollection::KindDiagnoses, DigitalInputs);
    // Overwrites handle and record with those of a diagnosis; the parameter's are gone from here
    // on.
    ASSERT_TRUE(diagnoses->GetNextValue(true, &handle, &record));
    ASSERT_TRUE(diagnoses->WriteValue(false, true, record, &status));
    EXPECT_EQ(status, CZV7ValueCollection::StatusFailed) << "diagnoses are the station's";

    // Values that do not fit a block: those before them are encoded.
    BYTE block[2] = {0xAA, 0xAA};
    EXPECT_FALSE(parameters->EncodeValues(sizeof(block), block));
    EXPECT_EQ(block[0], 17);
}

TEST_F(ValueCollectionTest, StreamRoundTripIsExactAndForeignStreamsAreRefused)
{
    auto parameters = Make(CZV7ValueCollection::KindParameters, AnalogInput);
    LONG handle = 0;
    T_ZV7_VALUE record;
    ASSERT_TRUE(parameters->GetNextValue(true, &handle, &record));
    int status = 0;
    ASSERT_TRUE(parameters->WriteValue(false, true, record, &status));
    const std::string bytes = SavedBytes(*parameters);
    ASSERT_GT(bytes.size(), 12u);
    // The explicit length is needed because the text begins with a zero byte, at which a plain C
    // string would end.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x02\x00\x00", 4));

    auto reloaded = Make(CZV7ValueCollection::KindParameters, AnalogInput);
    ASSERT_TRUE(LoadBytes(*reloaded, bytes));
    EXPECT_EQ(SavedBytes(*reloaded), bytes);

    auto signals = Make(CZV7ValueCollection::KindSignals, AnalogInput);
    const std::string signalBytes = SavedBytes(*signals);
    ASSERT_GT(signalBytes.size(), 12u);
    auto signalsAgain = Make(CZV7ValueCollection::KindSignals, AnalogInput);
    ASSERT_TRUE(LoadBytes(*signalsAgain, signalBytes));
    EXPECT_EQ(SavedBytes(*signalsAgain), signalBytes);

    // Another module's handles, one value more than described, another version.
    auto other = Make(CZV7ValueCollection::KindParameters, DigitalInputs);
    const std::string otherBefore = SavedBytes(*other);
    ASSERT_GT(otherBefore.size(), 12u);
    EXPECT_FALSE(LoadBytes(*other, bytes));
    EXPECT_EQ(SavedBytes(*other), otherBefore) << "a refused stream changes nothing";

    std::string extra = bytes;
    extra[8] = static_cast<char>(extra[8] + 1);
    // Byte 8 holds the number of values, and the values begin after 12 bytes. Dividing the
    // remaining length by the count gives the size of one value, which works only while the values
    // take equal space and the count fits one byte. A stream of 60 bytes with a count of 3 would
    // give 48 / 3 = 16, so its last 16 bytes would be appended again to match the new count of 4.
    extra += bytes.substr(bytes.size() - (bytes.size() - 12) / static_cast<unsigned char>(bytes[8]));
    EXPECT_FALSE(LoadBytes(*reloaded, extra));
    std::string version = bytes;
    version[1] = 0x03;
    EXPECT_FALSE(LoadBytes(*reloaded, version));
    EXPECT_FALSE(LoadBytes(*reloaded, bytes.substr(0, bytes.size() - 1)));
    // One check covers the three refusals above: had one of them replaced even part of the pool,
    // the saved bytes would differ.
    EXPECT_EQ(SavedBytes(*reloaded), bytes);
}

TEST_F(ValueCollectionTest, CopyingStopsAtAHandleAlreadyHeld)
{
    auto source = Make(CZV7ValueCollection::KindParameters, AnalogInput);
    CZV7ValueCollection target(server.proxy.get(), CZV7ValueCollection::KindParameters, false, &changeId);
    ASSERT_TRUE(target.CopyValuesFrom(source.get()));
    EXPECT_EQ(target.GetValueCount(), source->GetValueCount());
    // The target got its values from the first copy alone, without loading descriptions, so now
    // the handles it is offered are already held.
    EXPECT_FALSE(target.CopyValuesFrom(source.get()));
    EXPECT_EQ(target.GetValueCount(), source->GetValueCount());
}

}  // namespace
