// What a pane holds: the mapping of the converter's bytes to pane text, and the text's line
// index under edits.
#include "gapvector.h"
#include "panebuffer.h"
#include "panetext.h"
#include "utf16blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

// The line starts of Text, found the plain way.
std::vector<std::size_t> StartsOf(const std::string& Text) {
    std::vector<std::size_t> Starts{0};
    for (std::size_t I = 0; I + 1 < Text.size(); ++I)
        if (Text[I] == '\r' && Text[I + 1] == '\n') Starts.push_back(I + 2);
    return Starts;
}

std::vector<std::size_t> StartsOf(const TPaneBuffer& Buffer) {
    std::vector<std::size_t> Starts;
    for (std::size_t I = 0; I < Buffer.LineCount(); ++I)
        Starts.push_back(Buffer.LineStart(I));
    return Starts;
}

// The lines of Text longer than Bytes without their CR LF, found the plain way.
std::vector<std::size_t> LinesLongerThan(const std::string& Text, std::size_t Bytes) {
    const std::vector<std::size_t> Starts = StartsOf(Text);
    std::vector<std::size_t> Long;
    for (std::size_t Line = 0; Line < Starts.size(); ++Line) {
        const std::size_t End = Line + 1 < Starts.size() ? Starts[Line + 1] - 2 : Text.size();
        if (End - Starts[Line] > Bytes) Long.push_back(Line);
    }
    return Long;
}

std::string Contents(const TPaneBuffer& Buffer) {
    return Buffer.Text(0, Buffer.Size());
}

// The pane text of Bytes, one byte at a time: what the fast mapping must agree with.
std::string PlainPaneText(const std::string& Bytes) {
    const std::string Kept = Bytes.substr(0, Bytes.find('\0'));
    std::string Out;
    for (std::size_t At = 0; At < Kept.size();) {
        if (const std::size_t Length = ValidSequence(std::string_view(Kept).substr(At))) {
            Out.append(Kept, At, Length);
            At += Length;
        } else {
            Out += '?';
            for (++At; At < Kept.size() && (static_cast<unsigned char>(Kept[At]) & 0xC0) == 0x80;)
                ++At;
        }
    }
    return Bytes.find('\0') == std::string::npos ? Out + "\r\n" : Out;
}

struct TMappingCase {
    const char* Name;
    std::string Bytes;
    std::string Pane;
};

void PrintTo(const TMappingCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class PaneText : public testing::TestWithParam<TMappingCase> {};

TEST_P(PaneText, MapsBytesAndFindsLineStarts) {
    const TMappingCase& Case = GetParam();
    std::string Out(Case.Bytes.size() + 2, '\0');
    std::vector<std::size_t> Starts{0};
    Out.resize(ToPaneText(Case.Bytes, Out.data(), Starts));
    EXPECT_EQ(Out, Case.Pane);
    EXPECT_EQ(Starts, StartsOf(Case.Pane));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PaneText, testing::Values(
    TMappingCase{"Empty", "", "\r\n"},
    TMappingCase{"Lines", "a\r\nb\r\n", "a\r\nb\r\n\r\n"},
    TMappingCase{"LoneLfAndCrStay", "a\nb\rc", "a\nb\rc\r\n"},
    TMappingCase{"CrBeforeTheLineEnd", "x\r", "x\r\r\n"},
    TMappingCase{"LineSeparators", "\xe2\x80\xa8|\xe2\x80\xa9", "\xe2\x80\xa8|\xe2\x80\xa9\r\n"},
    TMappingCase{"PrivateUseAndNonCharacters", "\xee\x80\x8d\xef\xb7\x90\xef\xb7\x91",
                 "\xee\x80\x8d\xef\xb7\x90\xef\xb7\x91\r\n"},
    TMappingCase{"ByteOrderMark", "\xef\xbb\xbfx", "\xef\xbb\xbfx\r\n"},
    TMappingCase{"FourBytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80\r\n"},
    TMappingCase{"CutAtNulWithTheLineEnd", "x\r\ny\0z\r\n"s, "x\r\ny"},
    TMappingCase{"NulFirst", "\0abc"s, ""},
    TMappingCase{"StrayContinuations", "a\xff\x80\x80-\x80z", "a?-?z\r\n"},
    TMappingCase{"StartWithoutContinuation", "\xc3(\xe2\x82", "?(?\r\n"},
    TMappingCase{"Overlong", "\xc0\xaf.\xe0\x80\xaf.\xf0\x80\x80\xaf", "?.?.?\r\n"},
    TMappingCase{"Surrogate", "\xed\xa0\x80", "?\r\n"},
    TMappingCase{"PastTheLastCharacter", "\xf4\x90\x80\x80\xf5\x80", "??\r\n"},
    TMappingCase{"InvalidBeforeLf", "\r\xff\n", "\r?\n\r\n"},
    // CR LF pairs where eight-byte words meet
    TMappingCase{"PairAcrossWords", "1234567\r\n2345678\r\n", "1234567\r\n2345678\r\n\r\n"},
    TMappingCase{"PairInWords", "123456\r\n1234567\n\r\n", "123456\r\n1234567\n\r\n\r\n"}),
    [](const testing::TestParamInfo<TMappingCase>& Info) { return Info.param.Name; });
// clang-format on

TEST(PaneTextRandom, AgreesWithTheByteByByteMapping) {
    std::mt19937 Random(7);
    // Bytes that make lines, characters of every length, and faults.
    const std::string Alphabet =
        "ab\r\n\r\n \xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\x80\xff\xed\xa0\xc0"s;
    // Mostly plain ASCII too, which the mapping takes many bytes at a time.
    const std::string Plain = "abcdefgh\r\n\r\n  <>"s;
    for (int Round = 0; Round < 2000; ++Round) {
        std::string Bytes(Random() % 96, ' ');
        const std::string& From = Round % 2 ? Alphabet : Plain;
        for (char& Byte : Bytes)
            Byte =
                Random() % 64 ? From[Random() % From.size()] : Alphabet[Random() % Alphabet.size()];
        if (Round % 50 == 0) Bytes.insert(Bytes.size() / 2, 1, '\0');
        std::string Out(Bytes.size() + 2, '\0');
        std::vector<std::size_t> Starts{0};
        Out.resize(ToPaneText(Bytes, Out.data(), Starts));
        ASSERT_EQ(Out, PlainPaneText(Bytes)) << "round " << Round;
        ASSERT_EQ(Starts, StartsOf(Out)) << "round " << Round;
        // Mapped where it lies, in a block with no room to spare or with some.
        const std::size_t Room = Bytes.size() + Round % 3;
        char* Block = static_cast<char*>(std::malloc(Room + 1));
        std::memcpy(Block, Bytes.data(), Bytes.size());
        TPaneBuffer Adopted;
        Adopted.Adopt(Block, Bytes.size(), Room);
        ASSERT_EQ(Contents(Adopted), Out) << "round " << Round;
        ASSERT_EQ(StartsOf(Adopted), Starts) << "round " << Round;
        ASSERT_EQ(Adopted.Check(), "") << "round " << Round;
    }
}

// A text made in parts, each in a block of its own behind bytes that are not part of it, with no
// room to spare after it or with some: the pane text is the whole text's, whatever the parts end
// with, and a part after a byte 0 is dropped.
TEST(PaneBuilder, MakesTheTextOfTheWholeFromItsParts) {
    std::mt19937 Random(11);
    const std::string Alphabet = "ab\r\n\r\n\r\n \xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\x80\xff\xed"s;
    for (int Round = 0; Round < 3000; ++Round) {
        std::string Bytes(Random() % 64, ' ');
        for (char& Byte : Bytes)
            Byte = Alphabet[Random() % Alphabet.size()];
        if (Round % 40 == 0) Bytes.insert(Random() % (Bytes.size() + 1), 1, '\0');
        // Where a line ends most of the time, as a conversion's parts do, and anywhere else.
        std::vector<std::size_t> Cuts{0};
        for (std::size_t At = 1; At < Bytes.size(); ++At)
            if (Random() % 6 == 0 || (Bytes[At - 1] == '\n' && Random() % 2)) Cuts.push_back(At);
        Cuts.push_back(Bytes.size());
        if (Round % 7 == 0) { // an empty part
            const std::size_t At = Random() % Cuts.size();
            Cuts.insert(Cuts.begin() + static_cast<std::ptrdiff_t>(At), Cuts[At]);
        }

        TPaneBuilder Builder(Round % 5, 3);
        for (std::size_t Part = 0; Part + 1 < Cuts.size(); ++Part) {
            const std::size_t From = Round % 3, Size = From + Cuts[Part + 1] - Cuts[Part];
            const std::size_t Room = Size + Random() % 3;
            char* Block = static_cast<char*>(std::malloc(Room + 1));
            std::memset(Block, '#', Room + 1);
            std::memcpy(Block + From, Bytes.data() + Cuts[Part], Size - From);
            Builder.Add(Block, From, Size, Room);
        }
        TPaneBuffer Built = Builder.Finish();
        const std::string Pane = PlainPaneText(Bytes);
        ASSERT_EQ(Contents(Built), Pane) << "round " << Round;
        ASSERT_EQ(StartsOf(Built), StartsOf(Pane)) << "round " << Round;
        ASSERT_EQ(Built.Check(), "") << "round " << Round;
        // The long lines found while building, and after an edit, which makes them be looked for.
        ASSERT_EQ(Built.LinesLongerThan(3), LinesLongerThan(Pane, 3)) << "round " << Round;
        Built.Replace(0, 0, "abcd");
        ASSERT_EQ(Built.LinesLongerThan(3), LinesLongerThan("abcd" + Pane, 3)) << "round " << Round;
    }
}

// Parts that come with their UTF-16 counts, made where the text was made, behind bytes of their
// block's own: the text is built with its counts, as sound as counting the whole; where one part
// comes without them, or is not pane text, the counts are left to the first question.
TEST(PaneBuilder, CountsUtf16AsTheTextIsBuilt) {
    std::mt19937 Random(12);
    const char* Characters[] = {"a", "b", " ", "\xc3\xa4", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    const std::string Prefixes[] = {"", "x\r\n", "\xf0\x9f\x98\x80\r\n",
                                    std::string(9000, 'p') + "\xc3\xa4\r\n"};
    for (int Round = 0; Round < 60; ++Round) {
        // Lines, some longer than a block of the counts; all ASCII in every third round.
        std::string Text;
        while (Text.size() < 40000) {
            const std::size_t Line = Random() % 8 == 0 ? 9000 : Random() % 300;
            for (std::size_t I = 0; I < Line; ++I)
                Text += Characters[Random() % (Round % 3 == 0 ? 3 : std::size(Characters))];
            Text += "\r\n";
        }
        std::vector<std::size_t> Cuts{0};
        for (std::size_t At = 1; At < Text.size(); ++At)
            if (Text[At - 1] == '\n' && Random() % 40 == 0) Cuts.push_back(At);
        Cuts.push_back(Text.size());
        const int Without = Round % 5 == 4 ? static_cast<int>(Random() % (Cuts.size() - 1)) : -1;

        TPaneBuilder Builder(8, 100);
        Builder.CountUtf16();
        for (std::size_t Part = 0; Part + 1 < Cuts.size(); ++Part) {
            const std::string& Before = Prefixes[Random() % std::size(Prefixes)];
            const std::string Block = Before + Text.substr(Cuts[Part], Cuts[Part + 1] - Cuts[Part]);
            char* Copy = static_cast<char*>(std::malloc(Block.size() + 2));
            std::memcpy(Copy, Block.data(), Block.size());
            std::vector<std::size_t> Lines;
            ASSERT_TRUE(IsPaneText(Block, Lines));
            const TUtf16Counts Counts = Utf16CountsOf(Block);
            Builder.Add(Copy, Before.size(), Block.size(), Block.size() + 2, Lines,
                        static_cast<int>(Part) == Without ? nullptr : &Counts);
        }
        TPaneBuffer Built = Builder.Finish();
        ASSERT_EQ(Contents(Built), Text + "\r\n") << "round " << Round;
        ASSERT_EQ(Built.Utf16Counted(), Without < 0) << "round " << Round;
        ASSERT_EQ(Built.Check(), "") << "round " << Round;
        for (int Ask = 0; Ask < 20; ++Ask) {
            const std::size_t Pos = Built.LineStart(Random() % Built.LineCount());
            ASSERT_EQ(Built.Utf16Offset(Pos), Utf16Units(Built.Text(0, Pos))) << Pos;
        }
    }
    // A part that is not pane text is made so on the way, and counted when first asked for.
    TPaneBuilder Builder;
    Builder.CountUtf16();
    const std::string Bad = "a\xff\r\n";
    char* Block = static_cast<char*>(std::malloc(Bad.size()));
    std::memcpy(Block, Bad.data(), Bad.size());
    Builder.Add(Block, 0, Bad.size(), Bad.size());
    const TPaneBuffer Built = Builder.Finish();
    EXPECT_FALSE(Built.Utf16Counted());
    EXPECT_EQ(Built.Utf16Offset(Built.Size()), 6u);
    EXPECT_EQ(Built.Check(), "");
}

// A conversion's chunk comes as a block whose bytes before From are the chunk's own and no part
// of the text; where the whole block is pane text, its line starts come with it (IsPaneText), as
// the window's join hands them on. The text is still the pane text of the parts alone, whatever
// the bytes before From end with.
struct TPrefixedCase {
    const char* Title;
    std::vector<std::pair<std::string, std::string>> Parts; // the bytes before From, the part
};

const TPrefixedCase PrefixedCases[] = {
    {"AfterALineEnd", {{"", "a\r\n"}, {"x\r\n", "b\r\nc\r\n"}}},
    {"BeforeItACr", {{"", "a\r\n"}, {"\r", "\nb\r\n"}}},
    {"BeforeItALeadByte",
     {{"", "a\r\n"},
      {"\xe2\x82", "\xac"
                   "b\r\n"}}},
};

void PrintTo(const TPrefixedCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class PaneBuilderPrefixed : public testing::TestWithParam<TPrefixedCase> {};

TEST_P(PaneBuilderPrefixed, MakesTheTextOfTheParts) {
    TPaneBuilder Builder(8, 3);
    std::string Whole;
    for (const auto& [Before, Part] : GetParam().Parts) {
        const std::string Bytes = Before + Part;
        char* Block = static_cast<char*>(std::malloc(Bytes.size()));
        std::memcpy(Block, Bytes.data(), Bytes.size());
        std::vector<std::size_t> Starts;
        if (IsPaneText(Bytes, Starts))
            Builder.Add(Block, Before.size(), Bytes.size(), Bytes.size(), Starts);
        else
            Builder.Add(Block, Before.size(), Bytes.size(), Bytes.size());
        Whole += Part;
    }
    const TPaneBuffer Built = Builder.Finish();
    const std::string Pane = PlainPaneText(Whole);
    EXPECT_EQ(Contents(Built), Pane);
    EXPECT_EQ(StartsOf(Built), StartsOf(Pane));
    EXPECT_EQ(Built.Check(), "");
}

INSTANTIATE_TEST_SUITE_P(PaneBuilder, PaneBuilderPrefixed, testing::ValuesIn(PrefixedCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

// The gap under the indexes moves by any distance, with room for no item, a few or many: the
// items read the same wherever it stands.
TEST(GapVector, MovesTheGapAnyDistanceWithAnyRoom) {
    std::mt19937 Random(13);
    for (const std::size_t Room : {0, 1, 3, 40}) {
        SCOPED_TRACE(Room);
        const std::size_t Count = 200;
        std::vector<std::size_t> Items;
        Items.reserve(Count + Room);
        for (std::size_t I = 0; I < Count; ++I)
            Items.push_back(I * 3);
        TGapVector<std::size_t> Gapped;
        Gapped.Adopt(std::move(Items), Count * 3);
        for (int Move = 0; Move < 200; ++Move) {
            const std::size_t To = 1 + Random() % Count;
            Gapped.MoveGap(To);
            ASSERT_EQ(Gapped.GapAt(), To);
            ASSERT_EQ(Gapped.CheckGap("items"), "");
            for (std::size_t I = 0; I < Count; ++I)
                ASSERT_EQ(Gapped.At(I), I * 3) << "item " << I << " after a move to " << To;
        }
    }
}

TEST(PaneBuffer, CountsLinesAndSavedLines) {
    TPaneBuffer Buffer;
    EXPECT_EQ(Buffer.LineCount(), 1u);
    EXPECT_EQ(Buffer.SavedLineCount(), 0u);
    Buffer.Load("a\r\nbc");
    EXPECT_EQ(Contents(Buffer), "a\r\nbc\r\n");
    EXPECT_EQ(Buffer.LineCount(), 3u); // "a", "bc" and the empty place after the last CR LF
    EXPECT_EQ(Buffer.SavedLineCount(), 2u);
    EXPECT_EQ(Buffer.LineEnd(1), 5u);
    EXPECT_EQ(Buffer.LineOf(2), 0u); // between CR and LF: the line they end
    EXPECT_EQ(Buffer.LineOf(3), 1u);
    Buffer.Replace(5, 2, "");
    EXPECT_EQ(Buffer.SavedLineCount(), 2u); // "bc" has no line end now, and is still a line
    Buffer.Clear();
    EXPECT_EQ(Buffer.Size(), 0u);
    EXPECT_EQ(Buffer.SavedLineCount(), 0u);
}

TEST(PaneBuffer, MovesWithoutACopy) {
    TPaneBuffer Loaded;
    Loaded.Load("a\r\nb");
    const char* Bytes = Loaded.Parts().front().data();
    TPaneBuffer Shown(std::move(Loaded));
    EXPECT_EQ(Shown.Parts().front().data(), Bytes);
    EXPECT_EQ(Shown.SavedLineCount(), 2u);
    EXPECT_EQ(Loaded.Size(), 0u);
    EXPECT_EQ(Loaded.LineCount(), 1u);
    Loaded = std::move(Shown);
    EXPECT_EQ(Contents(Loaded), "a\r\nb\r\n");
    EXPECT_EQ(Shown.Size(), 0u);
}

// Edits anywhere, also those that make or break a CR LF at either end, keep the line index
// what a fresh scan of the text finds.
TEST(PaneBuffer, EditsKeepTheLineIndex) {
    std::mt19937 Random(11);
    const std::string Inserts[] = {"\r", "\n", "\r\n", "x", "yz", "\r\n\r\n", ""};
    TPaneBuffer Buffer;
    Buffer.Load("first\r\nsecond\r\n\r\nthird");
    std::string Model = Contents(Buffer);
    for (int Round = 0; Round < 5000; ++Round) {
        const std::size_t Pos = Random() % (Model.size() + 1);
        const std::size_t Count = std::min<std::size_t>(Random() % 4, Model.size() - Pos);
        std::string Inserted;
        for (unsigned N = Random() % 3; N > 0; --N)
            Inserted += Inserts[Random() % std::size(Inserts)];
        if (Round == 2500) Inserted.assign(70000, 'w'); // more than a block of added bytes
        Buffer.Replace(Pos, Count, Inserted);
        Model.replace(Pos, Count, Inserted);
        ASSERT_EQ(Buffer.Check(), "") << "round " << Round;
        if (Round % 100 == 0) {
            // Typing: one byte after another where the last one went.
            for (std::size_t At = Pos + Inserted.size(); At < Pos + Inserted.size() + 20; ++At) {
                const std::string Typed = Inserts[Random() % std::size(Inserts)].substr(0, 1);
                Buffer.Replace(At, 0, Typed);
                Model.insert(At, Typed);
                ASSERT_EQ(Buffer.Check(), "") << "round " << Round << ", typed at " << At;
            }
        }
        ASSERT_EQ(Contents(Buffer), Model) << "round " << Round;
        ASSERT_EQ(StartsOf(Buffer), StartsOf(Model)) << "round " << Round;
        std::string Joined;
        for (std::string_view Part : Buffer.Parts())
            Joined += Part;
        ASSERT_EQ(Joined, Model);
    }
}

// Edits taken back and made again from the spans they removed and inserted, as undo and redo
// do: the text and its line index come back each time, also where the spans make or break a
// CR LF at their ends, and no storage is added for them.
TEST(PaneBuffer, SpansPutBackKeepTheLineIndexWithoutCopies) {
    struct TStep {
        std::size_t Pos;
        TSpans Removed;
        TSpans Inserted;
    };
    std::mt19937 Random(13);
    const std::string Inserts[] = {"\r", "\n", "\r\n", "x", "yz", "\r\n\r\n"};
    TPaneBuffer Buffer;
    Buffer.Load("first\r\nsecond\r\n\r\nthird\r\r\n\n");
    std::vector<std::string> Models{Contents(Buffer)};
    std::vector<TStep> Steps;
    for (int Round = 0; Round < 300; ++Round) {
        const std::string& Model = Models.back();
        const std::size_t Pos = Random() % (Model.size() + 1);
        const std::size_t Count = std::min<std::size_t>(Random() % 6, Model.size() - Pos);
        std::string Inserted;
        for (unsigned N = Random() % 3; N > 0; --N)
            Inserted += Inserts[Random() % std::size(Inserts)];
        TSpans Removed = Buffer.Spans(Pos, Count);
        Buffer.Replace(Pos, Count, Inserted);
        Steps.push_back({Pos, std::move(Removed), Buffer.Spans(Pos, Inserted.size())});
        Models.push_back(std::string(Model).replace(Pos, Count, Inserted));
        ASSERT_EQ(Contents(Buffer), Models.back()) << "round " << Round;
    }
    const std::size_t Held = Buffer.AddedCapacity();
    for (int Turn = 0; Turn < 2; ++Turn) {
        for (std::size_t Step = Steps.size(); Step-- > 0;) {
            Buffer.Replace(Steps[Step].Pos, Steps[Step].Inserted.Size(), Steps[Step].Removed);
            ASSERT_EQ(Buffer.Check(), "") << "undoing " << Step;
            ASSERT_EQ(Contents(Buffer), Models[Step]) << "undoing " << Step;
            ASSERT_EQ(StartsOf(Buffer), StartsOf(Models[Step])) << "undoing " << Step;
        }
        for (std::size_t Step = 0; Step < Steps.size(); ++Step) {
            Buffer.Replace(Steps[Step].Pos, Steps[Step].Removed.Size(), Steps[Step].Inserted);
            ASSERT_EQ(Buffer.Check(), "") << "redoing " << Step;
            ASSERT_EQ(Contents(Buffer), Models[Step + 1]) << "redoing " << Step;
        }
        EXPECT_EQ(Buffer.AddedCapacity(), Held);
    }
}

// Bytes written where InsertRoom says become the text's where they lie; others are copied.
TEST(PaneBuffer, TakesBytesWrittenInItsRoom) {
    TPaneBuffer Buffer;
    Buffer.Load("ab");
    const std::string Bytes = "x\r\ny";
    char* Room = Buffer.InsertRoom(Bytes.size() + 10);
    const std::size_t Held = Buffer.AddedCapacity();
    std::memcpy(Room, Bytes.data(), Bytes.size());
    Buffer.Replace(1, 0, std::string_view(Room, Bytes.size()));
    EXPECT_EQ(Contents(Buffer), "ax\r\nyb\r\n");
    ASSERT_EQ(Buffer.Parts().size(), 3u);
    EXPECT_EQ(Buffer.Parts()[1].data(), Room);
    EXPECT_EQ(Buffer.AddedCapacity(), Held);
    EXPECT_EQ(Buffer.Check(), "");
    // The room is used now: the same bytes again are a copy, after the first.
    Buffer.Replace(0, 0, Bytes);
    EXPECT_EQ(Contents(Buffer), "x\r\nyax\r\nyb\r\n");
    EXPECT_EQ(Buffer.Parts()[0].data(), Room + Bytes.size());
    EXPECT_EQ(Buffer.Check(), "");
}

bool IsContinuation(char Byte) {
    return (static_cast<unsigned char>(Byte) & 0xC0) == 0x80;
}

// The UTF-16 offset of every byte offset of Text, up to its end, counted the plain way.
std::vector<std::size_t> PlainUtf16Offsets(const std::string& Text) {
    std::vector<std::size_t> Offsets{0};
    for (const char Byte : Text)
        Offsets.push_back(Offsets.back() + (IsContinuation(Byte)                       ? 0
                                            : static_cast<unsigned char>(Byte) >= 0xF0 ? 2
                                                                                       : 1));
    return Offsets;
}

// The first character start at or after Offset, from those offsets.
std::size_t PlainUtf16Position(const std::string& Text, const std::vector<std::size_t>& Offsets,
                               std::size_t Offset) {
    auto Pos = static_cast<std::size_t>(std::lower_bound(Offsets.begin(), Offsets.end(), Offset) -
                                        Offsets.begin());
    while (Pos < Text.size() && IsContinuation(Text[Pos]))
        ++Pos;
    return std::min(Pos, Text.size());
}

// The nearest character start at or before Pos.
std::size_t CharacterStart(const std::string& Text, std::size_t Pos) {
    while (Pos > 0 && Pos < Text.size() && IsContinuation(Text[Pos]))
        --Pos;
    return Pos;
}

// Characters of every length: 2 (é), 3 (€, a U+FEFF) and 4 bytes (two UTF-16 units each).
const std::string Characters[] = {"a",
                                  "\r\n",
                                  "\xc3\xa9",
                                  "\xe2\x82\xac",
                                  "\xef\xbb\xbf",
                                  "\xf0\x9f\x98\x80",
                                  "\xf0\x9d\x84\x9e"};

std::string RandomCharacters(std::mt19937& Random, std::size_t Count) {
    std::string Text;
    for (; Count > 0; --Count)
        Text += Characters[Random() % std::size(Characters)];
    return Text;
}

// Random edits at character starts, each checked: the buffer's rules, and the UTF-16 offsets of
// positions (inside characters too) and the positions of offsets (inside surrogate pairs too)
// against the plain count. Positions are asked for first, so that the counts are kept up
// through the edits after.
void EditAndCompareUtf16(TPaneBuffer& Buffer, std::mt19937& Random, int Rounds, std::size_t Longest,
                         std::size_t Probes) {
    std::string Model = Contents(Buffer);
    std::vector<std::size_t> Offsets;
    const auto Compare = [&](std::size_t Pos) {
        ASSERT_EQ(Buffer.Utf16Offset(Pos), Offsets[Pos]) << "at " << Pos;
        const std::size_t Offset = Offsets[Pos] + Random() % 3;
        ASSERT_EQ(Buffer.Utf16Position(Offset), PlainUtf16Position(Model, Offsets, Offset))
            << "offset " << Offset;
    };
    for (int Round = 0; Round < Rounds; ++Round) {
        Offsets = PlainUtf16Offsets(Model);
        ASSERT_NO_FATAL_FAILURE(Compare(0));
        ASSERT_NO_FATAL_FAILURE(Compare(Model.size()));
        for (std::size_t Probe = 0; Probe < Probes; ++Probe)
            ASSERT_NO_FATAL_FAILURE(Compare(Random() % (Model.size() + 1)));
        const std::size_t Pos = CharacterStart(Model, Random() % (Model.size() + 1));
        const std::size_t End =
            CharacterStart(Model, std::min(Model.size(), Pos + Random() % (Longest + 1)));
        const std::string Inserted = RandomCharacters(Random, Random() % (Longest / 3 + 1));
        Buffer.Replace(Pos, End - Pos, Inserted);
        Model.replace(Pos, End - Pos, Inserted);
        ASSERT_EQ(Buffer.Check(), "") << "round " << Round;
        ASSERT_EQ(Contents(Buffer), Model) << "round " << Round;
    }
}

struct TUtf16Case {
    const char* Name;
    std::string Text;
};

// Named in a failure's message, rather than dumped as bytes.
void PrintTo(const TUtf16Case& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class PaneUtf16 : public testing::TestWithParam<TUtf16Case> {};

TEST_P(PaneUtf16, OffsetsAgreeWithAPlainCountThroughEdits) {
    std::mt19937 Random(5);
    TPaneBuffer Buffer;
    Buffer.Load(GetParam().Text);
    EXPECT_EQ(Buffer.Check(), "");
    EditAndCompareUtf16(Buffer, Random, 400, 12, 8);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, PaneUtf16, testing::Values(
    TUtf16Case{"Empty", ""},
    TUtf16Case{"Ascii", "plain\r\ntext"},
    TUtf16Case{"TwoBytes", "\xc3\xa4\xc3\xb6\xc3\xbc\r\n\xc3\x9f"},
    TUtf16Case{"ThreeBytes", "\xe2\x82\xac\xe4\xb8\xad\xe6\x96\x87"},
    TUtf16Case{"ByteOrderMarkFirst", "\xef\xbb\xbf\xef\xbb\xbfx"},
    TUtf16Case{"SurrogatePairs", "\xf0\x9f\x98\x80\xf0\x9f\x98\x81\r\n\xf0\x90\x8d\x88"},
    TUtf16Case{"Mixed", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\r\nz"}),
    [](const testing::TestParamInfo<TUtf16Case>& Info) { return Info.param.Name; });
// clang-format on

// The units of each text, against a count byte by byte: short texts, and long runs of the
// characters that count most, past the bytes after which the counting lanes are added up.
TEST(Utf16Units, AgreeWithACountByteByByte) {
    const auto Plain = [](const std::string& Text) {
        std::size_t Units = 0;
        for (const char Byte : Text) {
            const auto Value = static_cast<unsigned char>(Byte);
            if ((Value & 0xC0) != 0x80) Units += Value >= 0xF0 ? 2 : 1;
        }
        return Units;
    };
    const auto Repeated = [](const std::string& Piece, std::size_t Times) {
        std::string Text;
        for (std::size_t I = 0; I < Times; ++I)
            Text += Piece;
        return Text;
    };
    for (const std::string& Text :
         {""s, "a"s, std::string(31, 'a'), std::string(32, 'a'), std::string(10'000, 'a'),
          Repeated("\xf0\x9f\x98\x80", 20'000), Repeated("\xc3\xa9", 20'000),
          Repeated("a\xe2\x82\xac\xf0\x9f\x98\x80", 9'999), Repeated("\xf0\x9f", 33)})
        EXPECT_EQ(Utf16Units(Text), Plain(Text)) << Text.size() << " bytes";
}

// A text long enough to be counted in shares, on several threads, counts as it does in one pass:
// every mark agrees with a count byte by byte, and so do offsets on both sides of each share's
// start.
TEST(PaneUtf16, ALongTextCountedInSharesCountsAsAWhole) {
    const std::string Line = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 line\r\n";
    std::string Text;
    while (Text.size() < (std::size_t{40} << 20))
        Text += Line;
    TPaneBuffer Buffer;
    Buffer.Load(Text);
    const std::size_t Size = Buffer.Size();
    EXPECT_EQ(Buffer.Utf16Offset(Size), Utf16Units(Buffer.Text(0, Size)));
    EXPECT_EQ(Buffer.Check(), "");
    for (const std::size_t Share : {2u, 3u, 4u, 8u})
        for (std::size_t Near = Size / Share * (Share - 1) - 40;
             Near < Size / Share * (Share - 1) + 40; ++Near)
            if ((static_cast<unsigned char>(Buffer.At(Near)) & 0xC0) != 0x80) {
                ASSERT_EQ(Buffer.Utf16Offset(Near), Utf16Units(Buffer.Text(0, Near))) << Near;
            }
}

// A delete that runs exactly from one block's start to the next leaves no two marks at one place.
TEST(PaneUtf16Blocks, DeleteFromOneBlockStartToTheNext) {
    const std::size_t Block = TUtf16Blocks::BlockBytes;
    for (const std::size_t Blocks : {1, 2}) {
        TPaneBuffer Buffer;
        Buffer.Load(std::string(5 * Block, 'a'));
        ASSERT_EQ(Buffer.Utf16Offset(0), 0u); // the counts are made on the first question
        Buffer.Replace(Block, Blocks * Block, std::string_view());
        EXPECT_EQ(Buffer.Check(), "") << Blocks << " blocks";
        // Every byte is one unit.
        EXPECT_EQ(Buffer.Utf16Offset(Buffer.Size()), Buffer.Size());
        EXPECT_EQ(Buffer.Utf16Position(Block + 1), Block + 1);
    }
}

// A text of several blocks of counts, with edits that grow a block past its limit, remove
// blocks whole or in part, and type into one: the counts stay right on both sides of each
// block's start.
TEST(PaneUtf16Blocks, OffsetsAgreeAcrossBlockStarts) {
    std::mt19937 Random(3);
    const std::size_t Block = TUtf16Blocks::BlockBytes;
    TPaneBuffer Buffer;
    Buffer.Load(RandomCharacters(Random, 5 * Block / 2));
    std::string Model = Contents(Buffer);
    ASSERT_GT(Model.size(), 4 * Block);
    std::vector<std::size_t> Offsets;
    const auto CompareAround = [&](std::size_t Pos) {
        for (std::size_t At = Pos > 5 ? Pos - 5 : 0; At <= std::min(Pos + 5, Model.size()); ++At) {
            ASSERT_EQ(Buffer.Utf16Offset(At), Offsets[At]) << "at " << At;
            for (std::size_t Offset = Offsets[At]; Offset < Offsets[At] + 2; ++Offset)
                ASSERT_EQ(Buffer.Utf16Position(Offset), PlainUtf16Position(Model, Offsets, Offset))
                    << "offset " << Offset;
        }
    };
    for (int Round = 0; Round < 60; ++Round) {
        Offsets = PlainUtf16Offsets(Model);
        for (std::size_t Start = 0; Start <= Model.size(); Start += Block)
            ASSERT_NO_FATAL_FAILURE(CompareAround(Start));
        const std::size_t Pos = CharacterStart(Model, Random() % (Model.size() + 1));
        std::size_t Count = 0;
        std::string Inserted;
        switch (Round % 3) {
        case 0: // longer than a block may be
            Inserted = RandomCharacters(Random, 3 * Block / 4);
            break;
        case 1: // more than a block gone
            Count = CharacterStart(Model, std::min(Model.size(), Pos + 3 * Block / 2)) - Pos;
            break;
        default: // typing, one character after another
            for (std::size_t At = Pos; At < Pos + 200;) {
                const std::string Typed = RandomCharacters(Random, 1);
                Buffer.Replace(At, 0, Typed);
                Model.insert(At, Typed);
                At += Typed.size();
            }
            break;
        }
        Buffer.Replace(Pos, Count, Inserted);
        Model.replace(Pos, Count, Inserted);
        ASSERT_EQ(Buffer.Check(), "") << "round " << Round;
        Offsets = PlainUtf16Offsets(Model);
        ASSERT_NO_FATAL_FAILURE(CompareAround(Pos));
        ASSERT_NO_FATAL_FAILURE(CompareAround(Pos + Inserted.size()));
    }
    // And the random edits of a few characters at a time, with the blocks there.
    EditAndCompareUtf16(Buffer, Random, 300, 24, 16);
}

} // namespace
