// Inputs no teachers list looks like: binary data, huge tags, endless markup. Each converts in
// one pass, keeps the page's frame, and stores no more attributes than the list holds.
#include "support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Goes on one byte after each match, so overlapping matches count too: "aa" occurs twice in "aaa".
std::size_t CountOf(const std::string& Text, std::string_view Line) {
    std::size_t Count = 0;
    for (std::size_t At = Text.find(Line); At != std::string::npos; At = Text.find(Line, At + 1))
        ++Count;
    return Count;
}

// The checks that hold for any input, whatever lies between the head and the foot.
void ExpectFramed(const TConversion& Result) {
    EXPECT_TRUE(Result.Html.starts_with(PageHead));
    EXPECT_TRUE(Result.Html.ends_with(PageFoot));
    EXPECT_TRUE(Result.Log.starts_with("Start of document\r\n"));
    EXPECT_TRUE(Result.Log.ends_with("End of document\r\n"));
}

TEST(Hostile, BinaryData) {
    // A fixed seed gives the same 4 MiB on every run, so a failure can be repeated.
    std::mt19937 Random(26);
    std::string Bytes(4 << 20, '\0');
    for (char& Byte : Bytes)
        Byte = static_cast<char>(Random());
    ExpectFramed(Convert(Bytes));
}

TEST(Hostile, StartTagOfMillionsOfSpaces) {
    const std::size_t Spaces = 3'000'000;
    // The first space ends the name, and each later one ends an empty word; ">" ends one more. Two
    // spaces thus give two empty words, and N spaces give N.
    const std::string Tag = "<teacher" + std::string(Spaces, ' ') + ">";
    const TConversion Result = Convert(Tag + "x<y>");
    ExpectFramed(Result);
    // Every space ends a word, and the last one is the empty word before ">".
    EXPECT_EQ(CountOf(Result.Log, "att: \r\n\r\n\r\n"), Spaces);
    EXPECT_EQ(Result.Html, PageHead + Lines({"  <tr>", "x"}) + PageFoot);
}

// The first "<" opens a tag and the others are ordinary bytes up to the ">", so it is all one tag,
// which adds nothing to the page.
TEST(Hostile, MillionsOfLessThanSigns) {
    const TConversion Result = Convert(std::string(3'000'000, '<') + ">text<x>");
    ExpectFramed(Result);
    EXPECT_EQ(Result.Html, PageHead + Lines({"text"}) + PageFoot);
}

// Counts the lines instead of comparing the page: each of the 500,000 start and end tags must
// leave its own, however deep it lies.
TEST(Hostile, DeepNesting) {
    std::string Xml;
    const int Depth = 500'000;
    for (int I = 0; I < Depth; ++I)
        Xml += "<name>";
    for (int I = 0; I < Depth; ++I)
        Xml += "</name>";
    const TConversion Result = Convert(Xml + " ");
    ExpectFramed(Result);
    EXPECT_EQ(CountOf(Result.Html, "   <td>\r\n"), static_cast<std::size_t>(Depth));
    EXPECT_EQ(CountOf(Result.Html, "   </td>\r\n"), static_cast<std::size_t>(Depth));
}

// With two or more, the first is taken and the next ends the scan, which drops the one taken; so
// no length leaves any text.
TEST(Hostile, OnlyByte26) {
    for (std::size_t Length : {1, 2, 1000}) {
        const TConversion Result = Convert(std::string(Length, '\x1a'));
        EXPECT_EQ(Result.Html, PageHead + PageFoot);
        EXPECT_EQ(Result.Log, Lines({"Start of document", "End of document"}));
    }
}

// In pieces of 4096 bytes the text spans more than 1,200 of them, and must come out as one line
// with nothing lost or added where they meet.
TEST(Hostile, HugeCharacterDataAcrossManyBlocks) {
    const std::string Text(5'000'000, 'a');
    const TConversion Result = Convert("<name>" + Text + "</name> ", 4096);
    EXPECT_EQ(Result.Html, PageHead + Lines({"   <td>", Text, "   </td>"}) + PageFoot);
}

} // namespace
