// The input scanners: where each one stops, what it returns and what it leaves unread.
#include "same_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

using namespace std::string_literals;

namespace {

// Every case runs with the input handed out whole and in pieces of 1, 2 and 3 bytes, so that
// each stopping rule is also met across a block boundary.
const auto Chunks = testing::Values(std::size_t{1}, std::size_t{2}, std::size_t{3}, SIZE_MAX);

// Chooses which pair of scanners a case drives: ReadToLess and SkipToLess, or ReadToGreater and
// SkipToGreater.
enum class TDelimiter { Less, Greater };

// One input with what the scan must return and what must stay unread after it. Title becomes part
// of the test's name, so it must be unique in its table and hold only letters, digits and
// underscores, as GoogleTest demands.
struct TReadToCase {
    const char* Title;
    TDelimiter Delimiter;
    std::string Input;
    std::string Result;
    std::string Rest;
};

// Tests are named by the case's title, not by its bytes.
void PrintTo(const TReadToCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class ReadTo : public testing::TestWithParam<std::tuple<TReadToCase, std::size_t>> {};

// The read must give the bytes before the delimiter, and the delimiter itself must be gone from
// the rest: "ab<cd" gives "ab" and leaves "cd".
TEST_P(ReadTo, StopsAtDelimiterOrEnd) {
    const auto& [Case, Chunk] = GetParam();
    SAXTest Scan(Case.Input, Chunk);
    // Kept in a variable so that the scan is finished before Rest() is asked what it left.
    const std::string Result =
        Case.Delimiter == TDelimiter::Less ? Scan.ReadToLess() : Scan.ReadToGreater();
    EXPECT_SAME_BYTES(Result, Case.Result);
    EXPECT_SAME_BYTES(Scan.Rest(), Case.Rest);
}

// A skip consumes exactly what the scan would.
TEST_P(ReadTo, SkipLeavesTheSameRest) {
    const auto& [Case, Chunk] = GetParam();
    SAXTest Scan(Case.Input, Chunk);
    if (Case.Delimiter == TDelimiter::Less)
        Scan.SkipToLess();
    else
        Scan.SkipToGreater();
    EXPECT_SAME_BYTES(Scan.Rest(), Case.Rest);
}

// The last byte a scan takes is dropped as if it were the delimiter, even where none came: "abc"
// gives "ab". A byte 26 that is next after at least one byte ends the scan too, so "ab", 26, "cd<"
// gives "a" and keeps the 26 unread; as the very first byte it is data. The literals are split
// after \x1a because a following "c" or "a" would be read as more hex digits, and the s suffix
// keeps a byte 0 inside a string from cutting it short.
const TReadToCase ReadToCases[] = {
    {"NoDelimiterDropsLastByte", TDelimiter::Less, "abc", "ab", ""},
    {"DelimiterConsumed", TDelimiter::Less, "ab<cd", "ab", "cd"},
    {"DelimiterFirst", TDelimiter::Less, "<x", "", "x"},
    {"EmptyInput", TDelimiter::Less, "", "", ""},
    {"SingleByte", TDelimiter::Less, "a", "", ""},
    {"Byte26EndsScanAndStaysUnread", TDelimiter::Less, "ab\x1a"s + "cd<", "a", "\x1a"s + "cd<"},
    {"Byte26FirstIsData", TDelimiter::Less, "\x1a"s + "ab<", "\x1a"s + "ab", ""},
    {"OnlyByte26", TDelimiter::Less, "\x1a"s, "", ""},
    {"LineEndsAndHighBytesKept", TDelimiter::Less, "a\r\n\tb\0\xff<"s, "a\r\n\tb\0\xff"s, ""},
    {"GreaterSkipsLess", TDelimiter::Greater, "a<b>c", "a<b", "c"},
    {"GreaterAtEnd", TDelimiter::Greater, "a->", "a-", ""},
};

// Combine varies its last generator fastest, so the index modulo 4 is the place of the piece size
// in Chunks: index 6 is the second case with 3-byte pieces, "DelimiterConsumed_2". The 4 must stay
// equal to the number of values in Chunks; with five of them, two tests of a case would get the
// same name, which GoogleTest rejects.
INSTANTIATE_TEST_SUITE_P(Cases, ReadTo, testing::Combine(testing::ValuesIn(ReadToCases), Chunks),
                         [](const auto& Info) {
                             return std::get<0>(Info.param).Title + "_"s +
                                    std::to_string(Info.index % 4);
                         });

// Serves both ReadAWord and ReadAName. EndOfTag is expected true once the ">" has been consumed,
// and EndOfNode only where a "/" ended the word.
struct TWordCase {
    const char* Title;
    std::string Input;
    std::string Word;
    bool EndOfTag;
    bool EndOfNode;
    std::string Rest;
};

// Has to stand in the namespace of its type, since GoogleTest finds it by argument-dependent
// lookup; without it a failure would show the case as raw bytes.
void PrintTo(const TWordCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class ReadAWord : public testing::TestWithParam<std::tuple<TWordCase, std::size_t>> {};

// Compares the word, both flags and the rest, because the byte that ends a word decides all of
// them: a space leaves both flags false, ">" sets EndOfTag, and "/" sets both.
TEST_P(ReadAWord, SetsFlagsFromLastByte) {
    const auto& [Case, Chunk] = GetParam();
    SAXTest Scan(Case.Input, Chunk);
    // Both flags start out true: the scan must set them, not keep them.
    bool EndOfTag = true;
    bool EndOfNode = true;
    EXPECT_SAME_BYTES(Scan.ReadAWord(EndOfTag, EndOfNode), Case.Word);
    EXPECT_EQ(EndOfTag, Case.EndOfTag);
    EXPECT_EQ(EndOfNode, Case.EndOfNode);
    EXPECT_SAME_BYTES(Scan.Rest(), Case.Rest);
}

// A "/" ends the word wherever it stands and the scan then runs on through the next ">": the input
// x/y"> followed by z gives "x" and leaves only "z". Only a space, not a tab or line end,
// separates words. In "a", 26, ">" the pending 26 ends the word after "a", which is dropped as the
// last byte, so the word is empty and both flags are false.
const TWordCase WordCases[] = {
    {"EndsAtGreater", "teacher>x", "teacher", true, false, "x"},
    {"SelfClosing", "br/>x", "br", true, true, "x"},
    {"SpaceBeforeSlash", "br />", "br", false, false, "/>"},
    {"SlashInValueDiscardsTagRest", "x/y\">z", "x", true, true, "z"},
    {"TabIsWordCharacter", "a\tb>", "a\tb", true, false, ""},
    {"LineEndIsWordCharacter", "a\r\nb c", "a\r\nb", false, false, "c"},
    {"EndOfInput", "abc", "ab", false, false, ""},
    {"GreaterIsLastByte", "ab>", "ab", true, false, ""},
    {"SlashIsLastByte", "a/", "a", true, true, ""},
    {"EmptyInput", "", "", false, false, ""},
    {"Byte26InsideTagEndsWord", "a\x1a>"s, "", false, false, "\x1a>"s},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadAWord, testing::Combine(testing::ValuesIn(WordCases), Chunks),
                         [](const auto& Info) {
                             return std::get<0>(Info.param).Title + "_"s +
                                    std::to_string(Info.index % 4);
                         });

// A start tag's name is the byte after "<" followed by the word after it, by the same rules.
class ReadAName : public testing::TestWithParam<std::tuple<TWordCase, std::size_t>> {};

// Shares TWordCase with ReadAWord, but the first byte is taken whatever it is, and only the bytes
// after it follow the word rules.
TEST_P(ReadAName, IsFirstByteAndWord) {
    const auto& [Case, Chunk] = GetParam();
    SAXTest Scan(Case.Input, Chunk);
    bool EndOfTag = true;
    bool EndOfNode = true;
    EXPECT_SAME_BYTES(Scan.ReadAName(EndOfTag, EndOfNode), Case.Word);
    EXPECT_EQ(EndOfTag, Case.EndOfTag);
    EXPECT_EQ(EndOfNode, Case.EndOfNode);
    EXPECT_SAME_BYTES(Scan.Rest(), Case.Rest);
}

// In ">>x" the first ">" is the name and the second ends the tag. In "a", 26, ">" the word starts
// at the 26, where it counts as data, so the name keeps it; ReadAWord on the same bytes gives an
// empty word. At the end of input "abc" becomes "a" plus the word "b", the "c" being dropped.
const TWordCase NameCases[] = {
    {"EndsAtGreater", "teacher>x", "teacher", true, false, "x"},
    {"OneByte", "a>x", "a", true, false, "x"},
    {"FirstByteIsGreater", ">>x", ">", true, false, "x"},
    {"FirstByteIsSpace", "  a>", " ", false, false, "a>"},
    {"SelfClosing", "br/>x", "br", true, true, "x"},
    {"SlashAfterFirstByte", "a/b>x", "a", true, true, "x"},
    {"FirstByteIs26",
     "\x1a"
     "ab>"s,
     "\x1a"
     "ab",
     true, false, ""},
    {"Byte26AfterFirstByteIsData", "a\x1a>"s, "a\x1a"s, true, false, ""},
    {"EndOfInput", "abc", "ab", false, false, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadAName, testing::Combine(testing::ValuesIn(NameCases), Chunks),
                         [](const auto& Info) {
                             return std::get<0>(Info.param).Title + "_"s +
                                    std::to_string(Info.index % 4);
                         });

// Slots are the expected list entries in order, including the empty ones. Log is the exact log
// text, three lines for each word: the word after "att: ", then its name, then its value.
struct TAttributesCase {
    const char* Title;
    std::string Input;
    std::vector<TAttribute> Slots;
    bool EndOfNode;
    std::string Log;
    std::string Rest;
};

void PrintTo(const TAttributesCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class ReadAttributesTo : public testing::TestWithParam<std::tuple<TAttributesCase, std::size_t>> {};

// Reads attribute words until the tag, the input or a pending byte 26 ends them, then compares the
// list, the log and the rest.
TEST_P(ReadAttributesTo, FillsSlotsAndLogsEachWord) {
    const auto& [Case, Chunk] = GetParam();
    SAXTest Scan(Case.Input, Chunk);
    TAttributeList List;
    bool EndOfNode = false;
    Scan.ReadAttributesTo(List, EndOfNode);
    // Asserted rather than expected, so that a wrong count stops the test before the loop looks at
    // slots that were not filled.
    ASSERT_EQ(List.Count, static_cast<std::int32_t>(Case.Slots.size()));
    for (std::size_t I = 0; I < Case.Slots.size(); ++I) {
        EXPECT_SAME_BYTES(List.Item[I].Name, Case.Slots[I].Name) << "slot " << I + 1;
        EXPECT_SAME_BYTES(List.Item[I].Value, Case.Slots[I].Value) << "slot " << I + 1;
    }
    EXPECT_EQ(EndOfNode, Case.EndOfNode);
    EXPECT_SAME_BYTES(Scan.Converter().GetLog(), Case.Log);
    EXPECT_SAME_BYTES(Scan.Rest(), Case.Rest);
}

// The name is what stands before "=", and the value is what follows it without its first and last
// byte, whether or not those are quotes: a=bcd gives "c", and a=b gives an empty value. With no
// "=" the whole word is cut that way, so abc gives an empty name and "b". A space always ends a
// word, so one before ">" or a second space in a row adds an empty slot. A "/" inside a value cuts
// the word there: href="x leaves nothing between the two bytes cut off.
const TAttributesCase AttributesCases[] = {
    {"Quoted",
     "executive=\"true\">x",
     {{"executive", "true"}},
     false,
     Lines({"att: executive=\"true\"", "executive", "true"}),
     "x"},
    {"SpaceBeforeGreater",
     "executive=\"true\" >",
     {{"executive", "true"}, {"", ""}},
     false,
     Lines({"att: executive=\"true\"", "executive", "true", "att: ", "", ""}),
     ""},
    {"TwoSpacesGiveEmptyWord",
     "a=\"1\"  b=\"2\">",
     {{"a", "1"}, {"", ""}, {"b", "2"}},
     false,
     Lines({"att: a=\"1\"", "a", "1", "att: ", "", "", "att: b=\"2\"", "b", "2"}),
     ""},
    {"SlashInValue",
     "href=\"x/y\">z",
     {{"href", ""}},
     true,
     Lines({"att: href=\"x", "href", ""}),
     "z"},
    {"SlashAfterSpace",
     "a=\"1\" />",
     {{"a", "1"}, {"", ""}},
     true,
     Lines({"att: a=\"1\"", "a", "1", "att: ", "", ""}),
     ""},
    {"ShortValueIsEmpty", "a=b>", {{"a", ""}}, false, Lines({"att: a=b", "a", ""}), ""},
    {"ValueCutByPosition", "a=bcd>", {{"a", "c"}}, false, Lines({"att: a=bcd", "a", "c"}), ""},
    {"NoEqualsSign", "abc>", {{"", "b"}}, false, Lines({"att: abc", "", "b"}), ""},
    {"LeadingEqualsSign", "=\"v\">", {{"", "v"}}, false, Lines({"att: =\"v\"", "", "v"}), ""},
    {"EmptyWord", ">", {{"", ""}}, false, Lines({"att: ", "", ""}), ""},
    {"EndOfInput",
     "a=\"1\" b",
     {{"a", "1"}, {"", ""}},
     false,
     Lines({"att: a=\"1\"", "a", "1", "att: ", "", ""}),
     ""},
    // A byte 26 next after a word ends the words, though input follows it.
    {"PendingByte26EndsTheWords",
     "b=\"1\" \x1a>"s,
     {{"b", "1"}},
     false,
     Lines({"att: b=\"1\"", "b", "1"}),
     "\x1a>"s},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadAttributesTo,
                         testing::Combine(testing::ValuesIn(AttributesCases), Chunks),
                         [](const auto& Info) {
                             return std::get<0>(Info.param).Title + "_"s +
                                    std::to_string(Info.index % 4);
                         });

// A plain test may share this name with the fixture, because the parameterized tests run as
// "Cases/ReadAttributesTo" and so belong to another suite.
TEST(ReadAttributesTo, WordsPastTheLastSlotAreLoggedButNotStored) {
    std::string Tag;
    for (int I = 1; I <= 150; ++I)
        Tag.append("n")
            .append(std::to_string(I))
            .append("=\"")
            .append(std::to_string(I))
            .append("\" ");
    // Turns the space after the last word into the tag's end. Were the ">" appended after that
    // space, an empty 151st word would be logged.
    Tag.back() = '>';
    SAXTest Scan(Tag);
    TAttributeList List;
    bool EndOfNode = false;
    Scan.ReadAttributesTo(List, EndOfNode);
    EXPECT_EQ(List.Count, 100);
    // Slots count from 0, so the last of the 100 holds the hundredth word.
    EXPECT_SAME_BYTES(List.Item[99].Name, "n100");
    EXPECT_SAME_BYTES(List.Item[99].Value, "100");
    const std::string Log = Scan.Converter().GetLog();
    EXPECT_NE(Log.find(Lines({"att: n150=\"150\"", "n150", "150"})), std::string::npos);
    // 150 words at three lines each, so the 50 words without a slot are logged in full.
    EXPECT_EQ(std::count(Log.begin(), Log.end(), '\n'), 450);
}

// Scans that run to the end of a full block: the wide loads reach the sentinel at every
// alignment, and must stay within the padding after it (the sanitizer build sees any byte past
// it). Each scan gives what it gives on the same bytes in small pieces.
TEST(Scan, ToTheEndOfFullBlocksAtEveryAlignment) {
    using TScanner = std::function<std::string(SAXTest&)>;
    // Each entry is wrapped to return a string, so that one loop can compare them all. The skip
    // returns an empty one, which leaves its check to the comparison of the rests.
    const std::pair<const char*, TScanner> Scanners[] = {
        {"ReadToLess", [](SAXTest& S) { return S.ReadToLess(); }},
        {"ReadToGreater", [](SAXTest& S) { return S.ReadToGreater(); }},
        {"SkipToLess", [](SAXTest& S) { return (S.SkipToLess(), std::string()); }},
        {"ReadAWord",
         [](SAXTest& S) {
             bool EndOfTag, EndOfNode;
             return S.ReadAWord(EndOfTag, EndOfNode);
         }},
        {"ReadAName",
         [](SAXTest& S) {
             bool EndOfTag, EndOfNode;
             return S.ReadAName(EndOfTag, EndOfNode);
         }},
    };
    // Longer than two blocks, so that the first block and a refilled one both end full.
    const std::string Input(std::size_t{3} << 16, 'a');
    for (const auto& [Name, ScanWith] : Scanners) {
        // Reading 0 to 16 single bytes first moves the start of the scan one byte at a time, and
        // with it the distance to the block's end.
        for (std::size_t Shift = 0; Shift <= 16; ++Shift) {
            SCOPED_TRACE(std::string(Name) + " after " + std::to_string(Shift) + " bytes");
            // 4099 is 3 more than a multiple of 16, so the ends of the pieces fall at changing
            // offsets in the input.
            SAXTest Whole(Input), Pieces(Input, 4099);
            for (std::size_t I = 0; I < Shift; ++I) {
                Whole.ReadChar();
                Pieces.ReadChar();
            }
            // No delimiter occurs in the input, so both must run to its end and drop the last
            // byte: ReadToLess after 16 single reads gives 196,608 - 16 - 1 = 196,591 bytes.
            EXPECT_SAME_BYTES(ScanWith(Whole), ScanWith(Pieces));
            EXPECT_SAME_BYTES(Whole.Rest(), Pieces.Rest());
        }
    }
}

#ifndef NDEBUG
// A debug build checks that a scanned text is not looked at after the next read, wherever its
// bytes lie: in the block, gathered across blocks, or kept apart by the word scan.
struct TStaleCase {
    const char* Title;
    std::string Input;
    std::size_t Chunk;
    std::function<TScannedText(SAXTest&)> Scan;
    std::function<void(SAXTest&)> NextRead;
};

void PrintTo(const TStaleCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the ending matters.
class ScannedTextDeathTest : public testing::TestWithParam<TStaleCase> {};

TEST_P(ScannedTextDeathTest, LookedAtAfterTheNextReadFails) {
    const TStaleCase& Case = GetParam();
    SAXTest Scan(Case.Input, Case.Chunk);
    // Holds the scanned text itself, not a string copied from it, since the check under test
    // belongs to looking at it through View().
    const TScannedText Text = Case.Scan(Scan);
    EXPECT_FALSE(Text.View().empty()); // still valid: no read since
    Case.NextRead(Scan);
    // The statement runs in a child process, so the failed check ends that one and the test goes
    // on; the text must match what the child writes to its error output.
    EXPECT_DEATH((void)Text.View(), "used after the next read");
}

const auto ToLess = [](SAXTest& S) { return S.ScanToLess(); };
// The flags may end with this call, as only the scanned text is used afterwards.
const auto Word = [](SAXTest& S) {
    bool EndOfTag, EndOfNode;
    return S.ScanAWord(EndOfTag, EndOfNode);
};

// Pieces of 2 bytes spread "abcdef" over three of them, so its text has to be gathered. Asking
// Eof() counts as a read as well and ends the text's validity, though it returns no bytes.
const TStaleCase StaleCases[] = {
    {"InBlockThenChar", "ab<cd", SIZE_MAX, ToLess, [](SAXTest& S) { S.ReadChar(); }},
    {"InBlockThenEndTest", "ab<cd", SIZE_MAX, ToLess, [](SAXTest& S) { S.Eof(); }},
    {"AcrossBlocksThenScan", "abcdef<g>h", 2, ToLess, [](SAXTest& S) { S.ReadToGreater(); }},
    {"WordThenWord", "ab cd>", SIZE_MAX, Word, [](SAXTest& S) { Word(S); }},
    {"SelfClosingWordThenChar", "ab/>cd", SIZE_MAX, Word, [](SAXTest& S) { S.ReadChar(); }},
};

// The piece size is part of each case here, so the title alone names the test uniquely.
INSTANTIATE_TEST_SUITE_P(Cases, ScannedTextDeathTest, testing::ValuesIn(StaleCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });
#endif

} // namespace
