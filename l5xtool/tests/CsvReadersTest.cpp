// The two CSV parsers on bytes.
#include <gtest/gtest.h>

#include <string>

#include "l5xtool/CsvReaders.h"

namespace zv7::l5x {
namespace {

const std::string kHeader = "Slot;Module Type;Module ID;Data Type;HART;extended HART\r\n";

TEST(CheckText, FindsEmptyBinaryAndLongLines)
{
    std::size_t line = 0;
    EXPECT_EQ(CheckText("", &line), TextProblem::Empty);
    // The length is given because the string would otherwise end at the zero byte.
    EXPECT_EQ(CheckText(std::string("a\0b", 3), &line), TextProblem::Binary);
    // The literal is split because "\x01b" would be read as one longer hex escape.
    EXPECT_EQ(CheckText("a\x01"
                        "b",
                        &line),
              TextProblem::Binary);
    // Tab, carriage return and line feed are the control characters that text may hold.
    EXPECT_EQ(CheckText("abc\r\ndef\n\tg\r\n", &line), TextProblem::None);
    EXPECT_EQ(CheckText("\xe4\xf6\xfc umlauts\r\n", &line), TextProblem::None);
    // The line end does not count towards the limit, so kMaxLineLength characters plus CR and LF
    // still pass.
    std::string ok = "h\n" + std::string(kMaxLineLength, 'x') + "\r\n";
    EXPECT_EQ(CheckText(ok, &line), TextProblem::None);
    std::string tooLong = "h\nshort\n" + std::string(kMaxLineLength + 1, 'x') + "\n";
    EXPECT_EQ(CheckText(tooLong, &line), TextProblem::LineTooLong);
    EXPECT_EQ(line, 3u);
}

TEST(Catalogue, ReadsEightFieldsAndStopsAtASevenFieldLine)
{
    const std::string bytes = "No;Description;Module ID;a;b;c;d;Code\r\n"
                              "1;First;21;1;2;3;-4;VQA\r\n"
                              "2; Second with blanks ;22;0;0;0;5;VQB  \r\n"
                              "3;Seven fields;23;0;0;0;VQC\r\n"
                              "4;After the end;24;0;0;0;0;VQD\r\n";
    CatalogueParse p = ParseCatalogue(bytes, "devices.csv");
    ASSERT_EQ(p.problem, TextProblem::None);
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.entries[0].moduleId, 21);
    EXPECT_EQ(p.entries[0].field7, -4);
    EXPECT_EQ(p.entries[0].code, "VQA");
    EXPECT_EQ(p.entries[1].description, " Second with blanks ");
    EXPECT_EQ(p.entries[1].code, "VQB");
    ASSERT_EQ(p.warnings.size(), 1u);
    EXPECT_EQ(p.warnings[0], " Warning: Line 4 of file devices.csv is no catalogue entry; reading ends there.\r\n");
}

TEST(Catalogue, KeepsAtMost99Entries)
{
    std::string bytes = "header\n";
    // Of 120 lines the first 99 are kept, and the 21 left over give one warning together.
    for (int i = 1; i <= 120; ++i)
        bytes += std::to_string(i) + ";Module;" + std::to_string(i) + ";0;0;0;0;VQA\n";
    CatalogueParse p = ParseCatalogue(bytes, "d");
    EXPECT_EQ(p.entries.size(), 99u);
    EXPECT_EQ(p.warnings.size(), 1u);
}

TEST(Catalogue, LongCodesAndTextsAreKeptWhole)
{
    const std::string longText(300, 'd');
    CatalogueParse p = ParseCatalogue("h\n1;" + longText + ";5;0;0;0;0;ABCDEFGHIJ\n", "d");
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].description, longText);
    EXPECT_EQ(p.entries[0].code, "ABCDEFGHIJ");
}

// A slot number followed by five empty fields marks an empty slot, which goes to emptySlots and
// not to records. A blank line is skipped, and blanks at either end of a line do no harm.
TEST(SlotListParser, ReadsRecordsAndEmptySlots)
{
    SlotListParse p = ParseSlotList(kHeader + "1;VQA 8 AI;21;1;1;0\r\n"
                                              "2;;;;;\r\n"
                                              "\r\n"
                                              "  3;VQB;22;2;0;1   \r\n",
                                    "s");
    ASSERT_EQ(p.problem, TextProblem::None);
    ASSERT_EQ(p.records.size(), 2u);
    EXPECT_EQ(p.records[0].slot, 1);
    EXPECT_EQ(p.records[0].moduleType, "VQA 8 AI");
    EXPECT_EQ(p.records[0].hart, 1);
    EXPECT_EQ(p.records[1].slot, 3);
    EXPECT_EQ(p.records[1].extendedHart, 1);
    ASSERT_EQ(p.emptySlots.size(), 1u);
    EXPECT_EQ(p.emptySlots[0], 2);
    EXPECT_TRUE(p.warnings.empty());
}

TEST(SlotListParser, AnyOtherLineMakesTheListUnusableAndIsNamed)
{
    // The cases are wrong field counts, a slot that is no number or is negative, a module ID of
    // 70000, and a missing type beside a given ID.
    for (const char* bad : {"2;VQB;22;2;0\r\n", "2;VQB;22;2;0;1;7\r\n", "x;VQB;22;2;0;1\r\n", "2;VQB;70000;2;0;1\r\n",
                            "2;;22;2;0;1\r\n", "-2;VQB;22;2;0;1\r\n", "2;;;;\r\n", "2;;;;;;\r\n"}) {
        SlotListParse p = ParseSlotList(kHeader + "1;VQA;21;1;1;0\r\n4;;;;;\r\n" + bad + "3;VQF;27;0;0;0\r\n", "s");
        EXPECT_EQ(p.problem, TextProblem::MalformedLine) << bad;
        EXPECT_EQ(p.problemLine, 4u) << bad;
        EXPECT_TRUE(p.records.empty()) << bad;
        EXPECT_TRUE(p.emptySlots.empty()) << bad;
    }
}

TEST(SlotListParser, HeaderOnlyAndNoLineEnd)
{
    EXPECT_TRUE(ParseSlotList("Slot;Module Type", "s").records.empty());
    // The last record counts even without a line end.
    SlotListParse p = ParseSlotList(kHeader + "1;VQA;21;1;1;0", "s");
    EXPECT_EQ(p.records.size(), 1u);
}

}  // namespace
}  // namespace zv7::l5x
