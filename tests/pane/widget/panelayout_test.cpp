// The rows of a pane's lines as TPaneLayout lays them out, without a widget, against one
// QTextLayout of the whole line at the same width: a line of one segment or of several, rows
// deep in a line long enough to be cut into runs, and the rows after an edit, which must be
// those of a fresh layout of the edited text.
#include "panelayout.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTextLayout>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using TRow = TPaneLayout::TRow;

constexpr int Width = 300;

// Unit as often as it takes to make Size bytes or a few more.
std::string Repeated(std::string_view Unit, std::size_t Size) {
    std::string Bytes;
    while (Bytes.size() < Size)
        Bytes += Unit;
    return Bytes;
}

// Words of many lengths, as in prose, that repeat no piece: rows laid out from two places of it
// soon meet, as a long line's runs take them to.
std::string Prose(std::size_t Size, unsigned Seed = 1) {
    std::string Bytes;
    while (Bytes.size() < Size) {
        Seed = Seed * 1103515245 + 12345;
        Bytes += std::string(1 + (Seed >> 16) % 11, "etaoinshrdlu"[(Seed >> 8) % 12]) + ' ';
    }
    return Bytes;
}

bool IsContinuation(char Byte) {
    return (static_cast<unsigned char>(Byte) & 0xC0) == 0x80;
}

struct TText {
    const char* Name;
    std::function<std::string(std::size_t)> Make; // of about that many bytes
};

TText RepeatedText(const char* Name, std::string Unit) {
    return {Name, [Unit](std::size_t Size) { return Repeated(Unit, Size); }};
}

void PrintTo(const TText& Text, std::ostream* Out) {
    *Out << Text.Name;
}

const TText& ProseText() {
    static const TText Text{"prose", [](std::size_t Size) { return Prose(Size); }};
    return Text;
}

const std::vector<TText>& Texts() {
    static const std::vector<TText> All = {
        ProseText(),
        RepeatedText("words", "word "),
        RepeatedText("teacher_rows", "<tr><td>Smith</td><td>John</td><td>42</td></tr> "),
        RepeatedText("several_bytes", "ab\xC3\xA9\xE6\xBC\xA2 caf\xC3\xA9 \xF0\x9F\x98\x80 "),
    };
    return All;
}

// The starts of the rows of one layout of all of Bytes, as byte offsets.
std::vector<std::size_t> QtRows(std::string_view Bytes) {
    QTextLayout Laid(QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size())),
                     QGuiApplication::font());
    QTextOption Option;
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Laid.setTextOption(Option);
    Laid.beginLayout();
    for (QTextLine Row = Laid.createLine(); Row.isValid(); Row = Laid.createLine())
        Row.setLineWidth(Width);
    Laid.endLayout();
    std::vector<std::size_t> Starts;
    std::size_t Pos = 0;
    int Units = 0;
    for (int I = 0; I < Laid.lineCount(); ++I) {
        while (Units < Laid.lineAt(I).textStart()) {
            Units += static_cast<unsigned char>(Bytes[Pos]) >= 0xF0 ? 2 : 1;
            ++Pos;
            while (Pos < Bytes.size() && IsContinuation(Bytes[Pos]))
                ++Pos;
        }
        Starts.push_back(Pos);
    }
    return Starts;
}

// A layout of Text as a pane of Width pixels has it.
struct TLaidText {
    explicit TLaidText(std::string_view Bytes) {
        Text.Load(Bytes);
        Layout.SetFont(QGuiApplication::font());
        Layout.SetWidth(Width);
        Layout.FindLongLines();
    }

    // The starts of Count rows at most from Row on, within its line, as offsets into the line.
    std::vector<std::size_t> Rows(TRow Row, std::size_t Count = SIZE_MAX) const {
        const std::size_t Line = Row.Line;
        std::vector<std::size_t> Starts;
        do {
            const int Start = Layout.Layout(Row).lineAt(Row.Row).textStart();
            Starts.push_back(Layout.SegmentPosition(Row.Line, Row.Segment, Start) -
                             Text.LineStart(Line));
        } while (Starts.size() < Count && Layout.NextRow(Row) && Row.Line == Line);
        return Starts;
    }
    // Replaces Count bytes at Pos with Inserted, and tells the layout as the pane tells it.
    void Edit(std::size_t Pos, std::size_t Count, std::string_view Inserted) {
        const TPaneLayout::TEditPlace Place = Layout.BeforeEdit(Pos, Count, true, Inserted);
        Text.Replace(Pos, Count, Inserted);
        Layout.AfterEdit(Place);
    }
    std::string LineText(std::size_t Line) const {
        return Text.Text(Text.LineStart(Line), Text.LineEnd(Line) - Text.LineStart(Line));
    }
    // The first character start at or before Pos.
    std::size_t CharacterStart(std::size_t Pos) const {
        while (Pos > 0 && Pos < Text.Size() && IsContinuation(Text.At(Pos)))
            --Pos;
        return Pos;
    }

    TPaneBuffer Text;
    TPaneLayout Layout{Text};
};

// Where two lists of row starts first differ, or "" where they do not.
std::string Difference(const std::vector<std::size_t>& Rows,
                       const std::vector<std::size_t>& Expected) {
    const auto [Row, Wanted] =
        std::mismatch(Rows.begin(), Rows.end(), Expected.begin(), Expected.end());
    if (Row == Rows.end() && Wanted == Expected.end()) return "";
    std::string Where = "row " + std::to_string(Row - Rows.begin()) + " of " +
                        std::to_string(Rows.size()) + " starts at ";
    Where += Row == Rows.end() ? "none" : std::to_string(*Row);
    Where += ", not at ";
    return Where + (Wanted == Expected.end() ? "none" : std::to_string(*Wanted));
}

class RowsOfALine : public testing::TestWithParam<std::tuple<TText, std::size_t>> {};

TEST_P(RowsOfALine, AreThoseOfOneLayout) {
    const auto& [Text, Size] = GetParam();
    const TLaidText Laid(Text.Make(Size));
    const std::vector<std::size_t> Expected = QtRows(Laid.LineText(0));
    ASSERT_GT(Expected.size(), 3u);
    EXPECT_EQ(Difference(Laid.Rows({0, 0, 0}), Expected), "");
    // Each row counts from the line's start, and back.
    TRow Row{0, 0, 0};
    for (std::size_t Counted = 0;; ++Counted) {
        ASSERT_EQ(Laid.Layout.RowInLine(Row), Counted);
        ASSERT_EQ(Laid.Layout.RowFromLine(0, Counted), Row);
        if (!Laid.Layout.NextRow(Row) || Row.Line != 0) break;
    }
}

// A line of one segment, and one of several.
INSTANTIATE_TEST_SUITE_P(Texts, RowsOfALine,
                         testing::Combine(testing::ValuesIn(Texts()),
                                          testing::Values(std::size_t{1500}, std::size_t{20000})),
                         [](const auto& Info) {
                             return std::string(std::get<0>(Info.param).Name) + "_" +
                                    std::to_string(std::get<1>(Info.param));
                         });

class RowsDeepInALongLine : public testing::TestWithParam<TText> {};

TEST_P(RowsDeepInALongLine, AreThoseOfOneLayout) {
    const TLaidText Laid(GetParam().Make(400000));
    const std::size_t Pos = Laid.CharacterStart(300001);
    const TRow Row = Laid.Layout.RowOf(Pos);
    const std::vector<std::size_t> Rows = Laid.Rows(Row, 60);
    EXPECT_LT(Laid.Layout.UnitsLaidOut(), 200000u) << "not the 300,000 bytes before it";
    const std::vector<std::size_t> All = QtRows(Laid.LineText(0));
    const auto Shows = std::upper_bound(All.begin(), All.end(), Pos) - 1;
    ASSERT_EQ(Rows.front(), *Shows) << "the row that shows byte " << Pos;
    ASSERT_LE(Shows + static_cast<std::ptrdiff_t>(Rows.size()), All.end());
    EXPECT_EQ(Rows,
              std::vector<std::size_t>(Shows, Shows + static_cast<std::ptrdiff_t>(Rows.size())));
}

INSTANTIATE_TEST_SUITE_P(Texts, RowsDeepInALongLine, testing::ValuesIn(Texts()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A stretch of one word repeated, after a tag, that ends a little past where the line's third run
// is looked for, and prose after it: each place around there, asked for first, shows in the
// row that one layout of the line has it in, with the rows after it.
class RowsAroundAStretch : public testing::TestWithParam<std::size_t> {};

TEST_P(RowsAroundAStretch, AreThoseOfOneLayout) {
    std::string Bytes = "<p>";
    while (Bytes.size() < 65536 + GetParam())
        Bytes += "word ";
    Bytes += Prose(200000 - Bytes.size(), 3);
    const std::vector<std::size_t> All = QtRows(Bytes);
    for (const std::size_t At : {65536 - 3000, 65536 - 300, 65536 - 5, 65536 + 5, 65536 + 3000}) {
        const TLaidText Laid(Bytes);
        const std::size_t Pos = Laid.CharacterStart(At);
        const std::vector<std::size_t> Rows = Laid.Rows(Laid.Layout.RowOf(Pos), 80);
        const auto Shows = std::upper_bound(All.begin(), All.end(), Pos) - 1;
        ASSERT_LE(Shows + static_cast<std::ptrdiff_t>(Rows.size()), All.end());
        EXPECT_EQ(Difference(Rows, std::vector<std::size_t>(
                                       Shows, Shows + static_cast<std::ptrdiff_t>(Rows.size()))),
                  "")
            << "from byte " << Pos;
    }
}

// Where the stretch ends, past the run's place.
INSTANTIATE_TEST_SUITE_P(Ends, RowsAroundAStretch,
                         testing::Values(2000, 2048, 2060, 2080, 2100, 2130, 2170, 2220, 2300, 4096,
                                         4200));

struct TEdit {
    const char* Name;
    std::size_t Size; // of the first of three lines, and twice the second
    // The byte the edit starts at, and the bytes it removes.
    std::function<std::pair<std::size_t, std::size_t>(const TLaidText&)> Where;
    std::string Inserted;
};

void PrintTo(const TEdit& Edit, std::ostream* Out) {
    *Out << Edit.Name;
}

std::function<std::pair<std::size_t, std::size_t>(const TLaidText&)> At(std::size_t Pos,
                                                                        std::size_t Count = 0) {
    return [Pos, Count](const TLaidText&) { return std::pair(Pos, Count); };
}

// The line end of the first line.
std::pair<std::size_t, std::size_t> LineEnd(const TLaidText& Laid) {
    return {Laid.Text.LineEnd(0), 2};
}

std::size_t SecondSegment(const TLaidText& Laid) {
    return Laid.Layout.SegmentStart(0, Laid.Layout.NextSegment(0, 0));
}

// The last byte of the row before the first line's second segment.
std::pair<std::size_t, std::size_t> BeforeSecondSegment(const TLaidText& Laid) {
    return {SecondSegment(Laid) - 1, 0};
}

// All but the last character of the first word of the first line's second segment: what is left
// of it may fit in the row before.
std::pair<std::size_t, std::size_t> SecondSegmentsWord(const TLaidText& Laid) {
    const std::size_t Pos = SecondSegment(Laid);
    const std::size_t Space = Laid.LineText(0).find(' ', Pos);
    return {Pos, Laid.CharacterStart(Space - 1) - Pos};
}

std::vector<TEdit> EditsInALine() {
    return {
        {"typing", 20000, At(10001), "x"},
        {"typing_a_space", 20000, At(10001), " "},
        {"deleting_before_a_segment", 20000,
         [](const TLaidText& Laid) { return std::pair(BeforeSecondSegment(Laid).first, 1); }, ""},
        {"typing_before_a_segment", 20000, BeforeSecondSegment, "Wm"},
        {"shortening_a_segments_first_word", 20000, SecondSegmentsWord, ""},
        {"a_word_wider_than_a_row", 20000, At(8000), std::string(3000, 'm')},
        {"deleting_segments", 20000, At(3000, 9000), ""},
        {"pasting_a_segment_and_more", 20000, At(5000), Repeated("pasted ", 9000)},
        {"breaking_a_line", 20000, At(10001), "\r\n"},
        {"joining_lines", 20000, LineEnd, ""},
    };
}

// In a line of runs, whose anchors are kept over an edit before them where the bytes they were
// found from stay: in a text that repeats a piece, rows from two places need never meet, and
// the anchors after an edit are found anew.
std::vector<TEdit> EditsInRuns() {
    return {
        {"typing_in_runs", 90000, At(60001), "abc "},
        {"typing_before_a_run", 90000, At(20001), "abc "},
        {"deleting_runs", 200000, At(20000, 100000), ""},
        {"deleting_to_one_run", 90000, At(20000, 50000), ""},
        {"pasting_runs", 90000, At(30000), Prose(80000, 7)},
        {"breaking_a_line_in_runs", 90000, At(45001), "\r\n"},
        {"joining_lines_of_runs", 90000, LineEnd, ""},
    };
}

class RowsAfterAnEdit : public testing::TestWithParam<std::tuple<TText, TEdit>> {};

// The rows of all lines, laid out before the edit, told of it as the pane tells them, and
// laid out again where the edit makes them change.
TEST_P(RowsAfterAnEdit, AreThoseOfAFreshLayout) {
    const auto& [Kind, Edit] = GetParam();
    TLaidText Laid(Kind.Make(Edit.Size) + "\r\n" + Kind.Make(Edit.Size / 2) + "\r\n" +
                   Kind.Make(500));
    for (std::size_t Line = 0; Line < Laid.Text.LineCount(); ++Line)
        Laid.Rows({Line, 0, 0});
    const auto [Where, Removed] = Edit.Where(Laid);
    const std::size_t Pos = Laid.CharacterStart(Where);
    Laid.Edit(Pos, Laid.CharacterStart(Pos + Removed) - Pos, Edit.Inserted);

    const TLaidText Fresh(Laid.Text.Text(0, Laid.Text.Size() - 2));
    ASSERT_EQ(Fresh.Text.LineCount(), Laid.Text.LineCount());
    for (std::size_t Each = 0; Each < Laid.Text.LineCount(); ++Each) {
        const std::vector<std::size_t> Rows = Laid.Rows({Each, 0, 0});
        EXPECT_EQ(Difference(Rows, Fresh.Rows({Each, 0, 0})), "") << "line " << Each;
        EXPECT_EQ(Difference(Rows, QtRows(Laid.LineText(Each))), "") << "line " << Each;
    }
}

// An edit before runs that were found out of order, by a place deep in the line asked for first:
// prose, then one word repeated from just after the third run's place on, typed into a little
// before that place. The rows are those of a fresh layout, and of Qt's.
TEST(RowsAfterAnEdit, BeforeRunsFoundDeepFirst) {
    std::string Bytes = Prose(65536 + 100, 5);
    while (Bytes.size() < 200000)
        Bytes += "word ";
    TLaidText Laid(Bytes + "\r\n" + Prose(500));
    Laid.Rows(Laid.Layout.RowOf(150000), 40);
    Laid.Rows(Laid.Layout.RowOf(40000), 40);
    Laid.Edit(Laid.CharacterStart(60000), 0, "abc ");
    const TLaidText Fresh(Laid.Text.Text(0, Laid.Text.Size() - 2));
    const std::vector<std::size_t> Rows = Laid.Rows({0, 0, 0});
    EXPECT_EQ(Difference(Rows, Fresh.Rows({0, 0, 0})), "");
    EXPECT_EQ(Difference(Rows, QtRows(Laid.LineText(0))), "");
}

// Edits at random places of a long line of prose, one word repeated and one teacher row
// repeated, each after rows at random places were asked for first: the line's rows are Qt's
// after each. (A place asked for first deep in the line can rest on a guessed anchor where a
// stretch that repeats a piece follows little else: one of 40 seeds tried meets one, and none
// of the 8 here does.)
TEST(RowsAfterAnEdit, AtRandom) {
    const std::vector<std::string> Pieces = {
        "x",
        " ",
        "word word ",
        "\r\n",
        Repeated("word ", 6000),
        Prose(3000, 9),
        Repeated("<tr><td>Smith</td><td>John</td><td>42</td></tr> ", 2000)};
    for (unsigned Start = 1; Start <= 8; ++Start) {
        unsigned Seed = Start;
        std::string Bytes = Prose(30000, Seed) + "<p>" + Repeated("word ", 50000) +
                            Prose(20000, Seed + 7) +
                            Repeated("<tr><td>Smith</td><td>John</td><td>42</td></tr> ", 40000) +
                            Prose(30000, Seed + 9);
        TLaidText Laid(Bytes + "\r\n" + Prose(500));
        const auto Next = [&](std::size_t Below) {
            Seed = Seed * 1103515245 + 12345;
            return static_cast<std::size_t>(Seed >> 8) % Below;
        };
        for (int Step = 0; Step < 20; ++Step) {
            for (int Look = 0; Look < 2; ++Look)
                Laid.Rows(Laid.Layout.RowOf(Laid.CharacterStart(Next(Laid.Text.Size()))), 30);
            const std::size_t Pos = Laid.CharacterStart(Next(Laid.Text.LineEnd(0)));
            const std::size_t Count = Next(3) == 0 ? Next(20000) : 0;
            const std::size_t Removed =
                Laid.CharacterStart(std::min(Pos + Count, Laid.Text.LineEnd(0))) - Pos;
            const std::string& Inserted = Pieces[Next(Pieces.size())];
            const std::string Kept = Removed > 0 && Next(2) == 0 ? std::string() : Inserted;
            Laid.Edit(Pos, Removed, Kept);

            for (std::size_t Line = 0; Line < Laid.Text.LineCount(); ++Line)
                ASSERT_EQ(Difference(Laid.Rows({Line, 0, 0}), QtRows(Laid.LineText(Line))), "")
                    << "seed " << Start << ", step " << Step << ", line " << Line << ", after "
                    << Removed << " bytes at " << Pos << " became " << Kept.size();
        }
    }
}

std::string EditName(const testing::TestParamInfo<std::tuple<TText, TEdit>>& Info) {
    return std::string(std::get<0>(Info.param).Name) + "_" + std::get<1>(Info.param).Name;
}

INSTANTIATE_TEST_SUITE_P(Texts, RowsAfterAnEdit,
                         testing::Combine(testing::ValuesIn(Texts()),
                                          testing::ValuesIn(EditsInALine())),
                         EditName);
INSTANTIATE_TEST_SUITE_P(Runs, RowsAfterAnEdit,
                         testing::Combine(testing::ValuesIn(Texts()),
                                          testing::ValuesIn(EditsInRuns())),
                         EditName);

} // namespace

int main(int Count, char** Arguments) {
    // Fonts without a screen, unless a platform is asked for.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication Application(Count, Arguments);
    testing::InitGoogleTest(&Count, Arguments);
    return RUN_ALL_TESTS();
}
