// Inputs no teachers list looks like: binary data, huge tags, endless markup. Each converts in
// one pass, keeps the page's frame, and stores no more attributes than the list holds.
#include "same_bytes.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The search restarts one byte after each match, so overlapping matches count separately: "aa" is
// found twice in "aaa". The counts below equal numbers of lines only because their patterns cannot
// overlap themselves.
std::size_t CountOf(const std::string& Text, std::string_view Line) {
    std::size_t Count = 0;
    for (std::size_t At = Text.find(Line); At != std::string::npos; At = Text.find(Line, At + 1))
        ++Count;
    return Count;
}

// Uses EXPECT, not ASSERT, so one broken end still lets the other three and the caller's own
// checks run.
void ExpectFramed(const TConversion& Result) {
    EXPECT_TRUE(Result.Html.starts_with(PageHead));
    EXPECT_TRUE(Result.Html.ends_with(PageFoot));
    EXPECT_TRUE(Result.Log.starts_with("Start of document\r\n"));
    EXPECT_TRUE(Result.Log.ends_with("End of document\r\n"));
}

TEST(Hostile, BinaryData) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 Random(26);
    std::string Bytes(4 << 20, '\0');
    // The cast keeps the low eight bits of each 32-bit number, so NUL, control bytes and stray
    // markup signs all turn up.
    for (char& Byte : Bytes)
        Byte = static_cast<char>(Random());
    ExpectFramed(Convert(Bytes));
}

TEST(Hostile, StartTagOfMillionsOfSpaces) {
    const std::size_t Spaces = 3'000'000;
    const std::string Tag = "<teacher" + std::string(Spaces, ' ') + ">";
    const TConversion Result = Convert(Tag + "x<y>");
    ExpectFramed(Result);
    // Every space ends a word, and the last one is the empty word before ">".
    EXPECT_EQ(CountOf(Result.Log, "att: \r\n\r\n\r\n"), Spaces);
    EXPECT_SAME_BYTES(Result.Html, PageHead + Lines({"  <tr>", "x"}) + PageFoot);
}

TEST(Hostile, MillionsOfLessThanSigns) {
    const TConversion Result = Convert(std::string(3'000'000, '<') + ">text<x>");
    ExpectFramed(Result);
    EXPECT_SAME_BYTES(Result.Html, PageHead + Lines({"text"}) + PageFoot);
}

TEST(Hostile, DeepNesting) {
    std::string Xml;
    const int Depth = 500'000;
    // All elements are open at once before the first one closes, so work that used stack for each
    // level would show here.
    for (int I = 0; I < Depth; ++I)
        Xml += "<name>";
    for (int I = 0; I < Depth; ++I)
        Xml += "</name>";
    const TConversion Result = Convert(Xml + " ");
    ExpectFramed(Result);
    // Neither pattern contains the other, so a lost opening line cannot be hidden by an extra
    // closing one.
    EXPECT_EQ(CountOf(Result.Html, "   <td>\r\n"), static_cast<std::size_t>(Depth));
    EXPECT_EQ(CountOf(Result.Html, "   </td>\r\n"), static_cast<std::size_t>(Depth));
}

TEST(Hostile, OnlyByte26) {
    for (std::size_t Length : {1, 2, 1000}) {
        const TConversion Result = Convert(std::string(Length, '\x1a'));
        EXPECT_SAME_BYTES(Result.Html, PageHead + PageFoot);
        EXPECT_SAME_BYTES(Result.Log, Lines({"Start of document", "End of document"}));
    }
}

TEST(Hostile, HugeCharacterDataAcrossManyBlocks) {
    const std::string Text(5'000'000, 'a');
    // The input is 5,000,014 bytes, so pieces of 4096 take 1,221 reads, and the text must still
    // come out as one unbroken line.
    const TConversion Result = Convert("<name>" + Text + "</name> ", 4096);
    EXPECT_SAME_BYTES(Result.Html, PageHead + Lines({"   <td>", Text, "   </td>"}) + PageFoot);
}

// A failing comparison of huge texts says where they part in a few lines, not with a diff.
struct TDifferenceCase {
    // Also the test's name, so it must be unique and hold only letters, digits or underscores.
    const char* Title;
    std::string Actual;
    std::string Expected;
    // Empty when the two texts are equal.
    std::string Message;
};

// Tests are named by the case's title, not by its bytes.
void PrintTo(const TDifferenceCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class ByteDifference : public testing::TestWithParam<TDifferenceCase> {};

TEST_P(ByteDifference, NamesFirstOffsetWithShortWindow) {
    const TDifferenceCase& Case = GetParam();
    // The leading :: is needed because the fixture of the same name hides the function.
    EXPECT_EQ(::ByteDifference(Case.Actual, Case.Expected), Case.Message);
}

// Count is in MiB. A Changed past the end, such as SIZE_MAX, leaves the text all 'a'.
std::string Megabytes(std::size_t Count, std::size_t Changed) {
    std::string Text(Count << 20, 'a');
    if (Changed < Text.size()) Text[Changed] = 'b';
    return Text;
}

// A window spans 48 bytes, here 24 before the difference, the byte itself and 23 after, with dots
// where text is cut off. A text that is a prefix of the other parts from it at its own length. The
// explicit length 5 keeps the NUL, which would otherwise end the string.
const TDifferenceCase DifferenceCases[] = {
    {"Equal", Megabytes(5, SIZE_MAX), Megabytes(5, SIZE_MAX), ""},
    {"HugeTexts", Megabytes(5, 3'000'000), Megabytes(5, SIZE_MAX),
     "differ at offset 3000000 (sizes 5242880 and 5242880)\n  actual:   ...\"" +
         std::string(24, 'a') + "b" + std::string(23, 'a') + "\"...\n  expected: ...\"" +
         std::string(48, 'a') + "\"..."},
    {"Prefix", "abc", "abcd",
     "differ at offset 3 (sizes 3 and 4)\n  actual:   \"abc\"\n  expected: \"abcd\""},
    {"ControlBytesSpelled", std::string("a\r\nb\x1a"), std::string("a\r\nb\0", 5),
     "differ at offset 4 (sizes 5 and 5)\n  actual:   \"a\\r\\nb\\x1a\"\n  expected: "
     "\"a\\r\\nb\\x00\""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ByteDifference, testing::ValuesIn(DifferenceCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

} // namespace
