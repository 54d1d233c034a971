// A long line of the text pane is laid out in segments; it must wrap, move and select as one
// line all the same. Each case gives a text longer than a segment the same keys or clicks in
// the pane and in Qt's own QPlainTextEdit, from many places around where segments may end, and
// compares where the caret and the anchor go, and the text an edit leaves.
#include "textpane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The texts, each one line of 20,000 bytes or so.
struct TText {
    const char* Name;
    std::string Bytes;
};

std::string Repeated(std::string_view Unit, std::size_t Size) {
    std::string Bytes;
    while (Bytes.size() < Size)
        Bytes += Unit;
    return Bytes;
}

// Letters of different widths with a space every Every bytes: every 9,000 is rarer than a
// segment of the pane can hold.
std::string Letters(std::size_t Every) {
    std::string Bytes;
    for (std::size_t I = 0; Bytes.size() < 20000; ++I)
        Bytes += (I + 1) % Every == 0 ? ' ' : "iWmabcdefghij"[I % 13];
    return Bytes;
}

void PrintTo(const TText& Text, std::ostream* Out) {
    *Out << Text.Name;
}

const std::vector<TText>& Texts() {
    static const std::vector<TText> All = {
        {"words", Repeated("word ", 20000)},
        {"teacher_rows", Repeated("<tr><td>Smith</td><td>John</td><td>42</td></tr> ", 20000)},
        {"rare_spaces", Letters(9000)},
        {"spaces_now_and_then", Letters(97)},
        {"no_spaces", Letters(100000)},
        {"several_bytes", Repeated("ab\xC3\xA9\xE6\xBC\xA2", 20000)},
    };
    return All;
}

// The UTF-16 offset of byte Pos, as QPlainTextEdit counts.
int Utf16Of(const std::string& Bytes, std::size_t Pos) {
    return static_cast<int>(QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Pos)).size());
}

struct TKey {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
};

struct TKeys {
    const char* Name;
    std::vector<TKey> Keys;
    bool Edits = false;
};

void PrintTo(const TKeys& Keys, std::ostream* Out) {
    *Out << Keys.Name;
}

const Qt::KeyboardModifiers None = Qt::NoModifier, Ctrl = Qt::ControlModifier,
                            Shift = Qt::ShiftModifier, CtrlShift = Ctrl | Shift;

const std::vector<TKeys>& KeyTable() {
    static const std::vector<TKeys> All = {
        {"up", {{Qt::Key_Up, None}, {Qt::Key_Up, None}, {Qt::Key_Up, None}}},
        {"down", {{Qt::Key_Down, None}, {Qt::Key_Down, None}, {Qt::Key_Down, None}}},
        {"down_then_up", {{Qt::Key_Down, None}, {Qt::Key_Up, None}}},
        {"shift_down", {{Qt::Key_Down, Shift}, {Qt::Key_Down, Shift}}},
        {"end", {{Qt::Key_End, None}, {Qt::Key_End, None}}},
        {"left", {{Qt::Key_Left, None}, {Qt::Key_Left, None}, {Qt::Key_Left, None}}},
        {"right", {{Qt::Key_Right, None}, {Qt::Key_Right, None}, {Qt::Key_Right, None}}},
        {"home", {{Qt::Key_Home, None}, {Qt::Key_Home, None}}},
        {"end_then_down", {{Qt::Key_End, None}, {Qt::Key_Down, None}}},
        {"ctrl_right", {{Qt::Key_Right, Ctrl}, {Qt::Key_Right, Ctrl}}},
        {"ctrl_left", {{Qt::Key_Left, Ctrl}, {Qt::Key_Left, Ctrl}}},
        {"shift_ctrl_right", {{Qt::Key_Right, CtrlShift}}},
        {"shift_ctrl_left", {{Qt::Key_Left, CtrlShift}}},
        {"ctrl_delete", {{Qt::Key_Delete, Ctrl}}, true},
        {"ctrl_backspace", {{Qt::Key_Backspace, Ctrl}}, true},
    };
    return All;
}

// The pane and Qt's pane side by side, of one size, with the same text.
class Panes {
public:
    explicit Panes(const std::string& Bytes) : Bytes(Bytes) {
        Window = std::make_unique<QWidget>();
        Pane = new TTextPane(Window.get());
        Reference = new QPlainTextEdit(Window.get());
        Pane->setGeometry(0, 0, 300, 200);
        Reference->setGeometry(310, 0, 300, 200);
        for (QAbstractScrollArea* Each : {static_cast<QAbstractScrollArea*>(Pane),
                                          static_cast<QAbstractScrollArea*>(Reference)})
            Each->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Window->resize(620, 200);
        Window->show();
        Pane->Load(Bytes);
        // The pane ends its line with CR LF, after which the caret can stand on a line of its
        // own: so does Qt's pane after "\n".
        Reference->setPlainText(
            QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size())) + u'\n');
        QTest::qWait(0);
    }

    // The starts of the line's rows in Qt's pane, as byte offsets.
    std::vector<std::size_t> ReferenceRows() const {
        const QTextLayout* Laid = Reference->document()->firstBlock().layout();
        std::vector<std::size_t> Rows;
        std::size_t Pos = 0;
        int Units = 0;
        for (int I = 0; I < Laid->lineCount(); ++I) {
            while (Units < Laid->lineAt(I).textStart()) {
                Units += static_cast<unsigned char>(Bytes[Pos]) >= 0xF0 ? 2 : 1;
                ++Pos;
                while ((static_cast<unsigned char>(Bytes[Pos]) & 0xC0) == 0x80)
                    ++Pos;
            }
            Rows.push_back(Pos);
        }
        return Rows;
    }

    // The starts of the line's rows in the pane: where the caret shows lower down than at
    // the character before.
    std::vector<std::size_t> PaneRows() const {
        std::vector<std::size_t> Rows{0};
        for (std::size_t Pos = 1; Pos < Bytes.size(); ++Pos) {
            if ((static_cast<unsigned char>(Bytes[Pos]) & 0xC0) == 0x80) continue;
            Pane->SetSelection(Pos, Pos);
            std::size_t Before = Pos - 1;
            while ((static_cast<unsigned char>(Bytes[Before]) & 0xC0) == 0x80)
                --Before;
            if (Pane->CursorRect(Pos).y() > Pane->CursorRect(Before).y()) Rows.push_back(Pos);
        }
        return Rows;
    }

    void Place(std::size_t Pos) {
        Pane->SetSelection(Pos, Pos);
        QTextCursor Cursor(Reference->document());
        Cursor.setPosition(Utf16Of(Bytes, Pos));
        Reference->setTextCursor(Cursor);
        Reference->ensureCursorVisible();
    }
    // Caret and anchor of each pane, in UTF-16 offsets.
    std::pair<int, int> PaneEnds() const {
        const std::string Now = Pane->Bytes();
        // A CR LF is one "\n" in Qt's pane.
        const auto Offset = [&](std::size_t Pos) {
            return static_cast<int>(QString::fromUtf8(Now.data(), static_cast<qsizetype>(Pos))
                                        .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                        .size());
        };
        return {Offset(Pane->AnchorPosition()), Offset(Pane->CaretPosition())};
    }
    std::pair<int, int> ReferenceEnds() const {
        return {Reference->textCursor().anchor(), Reference->textCursor().position()};
    }
    QString PaneText() const {
        return QString::fromStdString(Pane->Bytes())
            .replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }

    std::string Bytes;
    std::unique_ptr<QWidget> Window;
    TTextPane* Pane = nullptr;
    QPlainTextEdit* Reference = nullptr;
};

// Places to start from: every row start of Qt's pane from 3,000 bytes to 14,000, and a few
// columns into each row.
std::vector<std::size_t> Starts(const Panes& Both) {
    std::vector<std::size_t> Places;
    for (const std::size_t Row : Both.ReferenceRows()) {
        if (Row < 3000 || Row > 14000) continue;
        for (const std::size_t Column : {0, 5, 33})
            Places.push_back(Row + Column);
    }
    const std::string& Bytes = Both.Bytes;
    for (std::size_t& Pos : Places)
        while ((static_cast<unsigned char>(Bytes[Pos]) & 0xC0) == 0x80)
            ++Pos;
    return Places;
}

// The first row whose start differs, or nothing.
std::string Difference(const std::vector<std::size_t>& PaneRows,
                       const std::vector<std::size_t>& Rows) {
    const auto [Pane, Qt] =
        std::mismatch(PaneRows.begin(), PaneRows.end(), Rows.begin(), Rows.end());
    if (Pane == PaneRows.end() && Qt == Rows.end()) return {};
    return "row " + std::to_string(Pane - PaneRows.begin()) + " starts at byte " +
           (Pane == PaneRows.end() ? "none" : std::to_string(*Pane)) + " where Qt's pane has " +
           (Qt == Rows.end() ? "none" : std::to_string(*Qt));
}

class RowsOfALongLine : public testing::TestWithParam<TText> {};

TEST_P(RowsOfALongLine, WrapAsQtsPane) {
    Panes Both(GetParam().Bytes);
    const std::vector<std::size_t> Rows = Both.ReferenceRows();
    ASSERT_GT(Rows.size(), 100u);
    const std::vector<std::size_t> PaneRows = Both.PaneRows();
    EXPECT_EQ(Difference(PaneRows, Rows), "");
}

INSTANTIATE_TEST_SUITE_P(Texts, RowsOfALongLine, testing::ValuesIn(Texts()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A line reads in the direction of its first strong character, in every row: a line that starts
// with Arabic is laid out right to left where a row starts with a Latin word too. Each caret
// stands where one layout of the whole line puts it, on the last row of a part too, which Qt
// would place by another width as the last row of a layout: the pane moves that row by what it
// measures in the row's middle. With the fonts of Windows under Wine, a caret there can stand a
// few pixels off still.
TEST(RowsOfALongLine, ReadInTheLinesDirection) {
    const std::string Arabic = "\xD9\x83\xD9\x84\xD9\x85\xD8\xA9 ";
    Panes Both(Arabic + Repeated("latin words " + Repeated("and more ", 400) + Arabic, 20000));
    const QString Line = QString::fromStdString(Both.Bytes);
    QTextLayout Whole(Line, Both.Pane->font());
    QTextOption Option;
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Whole.setTextOption(Option);
    Whole.beginLayout();
    for (QTextLine Row = Whole.createLine(); Row.isValid(); Row = Whole.createLine())
        Row.setLineWidth(Both.Pane->viewport()->width() - 8);
    Whole.endLayout();
    ASSERT_GT(Whole.lineCount(), 100);
    int Wrong = 0;
    for (int I = 0; I < Whole.lineCount(); ++I) {
        const int Col = Whole.lineAt(I).textStart() + 6;
        const std::size_t Pos = QStringView(Line).first(Col).toUtf8().size();
        Both.Place(Pos);
        const int Pane = Both.Pane->CursorRect().x();
        const auto Expected = static_cast<int>(std::floor(4 + Whole.lineAt(I).cursorToX(Col)));
#ifdef _WIN32
        if (std::abs(Pane - Expected) <= 4) continue;
#else
        if (Pane == Expected) continue;
#endif
        ADD_FAILURE() << "the caret at byte " << Pos << " is at x " << Pane
                      << " where one layout of the line puts it at " << Expected;
        ASSERT_LT(++Wrong, 5) << "and more";
    }
}

// After an edit the rows after it are laid out again as far as they move: typing and deleting
// around where segments end leave the rows that Qt's pane has for the text then.
class RowsAfterAnEdit : public testing::TestWithParam<TText> {};

TEST_P(RowsAfterAnEdit, AreQtsPanes) {
    Panes Both(GetParam().Bytes);
    for (const std::size_t At : {4090, 6000, 6100, 9000, 12200}) {
        for (const auto& [Key, Typed] :
             {std::pair{Qt::Key_X, QString("x")}, std::pair{Qt::Key_Space, QString(" ")},
              std::pair{Qt::Key_Backspace, QString()}}) {
            Both.Place(At);
            for (int Times = 0; Times < 3; ++Times) {
                QTest::keyClick(Both.Pane, Key, {});
                QTest::keyClick(Both.Reference, Key, {});
            }
            ASSERT_EQ(Both.PaneText(), Both.Reference->toPlainText());
            Both.Bytes = Both.Pane->Bytes().substr(0, Both.Pane->Bytes().size() - 2);
            EXPECT_EQ(Difference(Both.PaneRows(), Both.ReferenceRows()), "")
                << "after keys at byte " << At;
        }
    }
}

// Words of many lengths, as in prose. In a text of one word over and over, or without spaces, an
// edit can move every row after it: the pane lays out again as far as they move.
std::string Prose() {
    std::string Bytes;
    for (unsigned Seed = 1; Bytes.size() < 20000;) {
        Seed = Seed * 1103515245 + 12345;
        Bytes += std::string(1 + (Seed >> 16) % 11, "etaoinshrdlu"[(Seed >> 8) % 12]) + ' ';
    }
    return Bytes;
}

INSTANTIATE_TEST_SUITE_P(Texts, RowsAfterAnEdit,
                         testing::Values(TText{"prose", Prose()}, Texts()[3], Texts()[0],
                                         Texts()[2], Texts()[4]),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A line of many runs, entered far from its start: by a click on a place deep in it, by Ctrl+End
// and by the scroll bar. The rows around where the view lands are those of Qt's pane, which lays
// out the whole line; the pane lays out a run of it. (In a text that repeats a piece in
// stretches shorter than a run, with no space, rows from two places need never meet, and a
// run's anchor deep in it can show a short row: only a layout of all before it could tell.)
struct TEntry {
    const char* Name;
    std::function<void(TTextPane*)> Enter;
};

void PrintTo(const TEntry& Entry, std::ostream* Out) {
    *Out << Entry.Name;
}

// Letters and digits at random, without a space: the rows wrap anywhere, and rows from two
// places soon meet.
std::string Base64() {
    std::string Bytes;
    for (unsigned Seed = 7; Bytes.size() < 400000;) {
        Seed = Seed * 1103515245 + 12345;
        Bytes +=
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(Seed >> 16) % 64];
    }
    return Bytes;
}

class RowsDeepInALongLine : public testing::TestWithParam<std::tuple<TText, TEntry>> {};

TEST_P(RowsDeepInALongLine, AreQtsPanes) {
    const auto& [Text, Entry] = GetParam();
    std::string Bytes;
    while (Bytes.size() < 400000)
        Bytes += Text.Bytes;
    Panes Both(Bytes);
    Entry.Enter(Both.Pane);
    Both.Pane->viewport()->repaint();
    // Loaded, shown and entered, with the scroll bar's range.
    EXPECT_LT(Both.Pane->UnitsLaidOut(), 300000u) << "the whole line is 400,000";
    // The rows the view shows, and those a page above and below it.
    const std::size_t Shown = Both.Pane->PositionAt({50, 100});
    ASSERT_GT(Shown, 100000u);
    const std::vector<std::size_t> All = Both.ReferenceRows();
    std::vector<std::size_t> Rows, PaneRows;
    for (const std::size_t Row : All)
        if (Row + 3000 >= Shown && Row <= Shown + 3000) Rows.push_back(Row);
    ASSERT_GT(Rows.size(), 10u);
    for (std::size_t Pos = Rows.front(); Pos <= Rows.back(); ++Pos) {
        if ((static_cast<unsigned char>(Bytes[Pos]) & 0xC0) == 0x80) continue;
        const auto [Start, End] = Both.Pane->DisplayRow(Pos);
        if (Start == Pos) PaneRows.push_back(Pos);
    }
    EXPECT_EQ(Difference(PaneRows, Rows), "") << "around byte " << Shown;
}

std::vector<TEntry> Entries() {
    return {
        {"place", [](TTextPane* Pane) { Pane->SetSelection(250001, 250001); }},
        {"ctrl_end",
         [](TTextPane* Pane) { QTest::keyClick(Pane, Qt::Key_End, Qt::ControlModifier); }},
        {"scroll_bar",
         [](TTextPane* Pane) {
             QScrollBar* Bar = Pane->verticalScrollBar();
             Bar->setSliderDown(true);
             Bar->setSliderPosition(Bar->maximum() * 2 / 3);
             Bar->setSliderDown(false);
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RowsDeepInALongLine,
    testing::Combine(testing::Values(Texts()[0], Texts()[1], Texts()[2], Texts()[3], Texts()[5],
                                     TText{"prose", Prose()},
                                     TText{"words_after_a_tag", "<p>" + Repeated("word ", 400000)},
                                     TText{"words_after_prose",
                                           Repeated(Prose(), 60000) + Repeated("word ", 340000)},
                                     TText{"base64", Base64()}),
                     testing::ValuesIn(Entries())),
    [](const auto& Info) {
        return std::string(std::get<0>(Info.param).Name) + "_" + std::get<1>(Info.param).Name;
    });

class KeysInALongLine : public testing::TestWithParam<std::tuple<TText, TKeys>> {};

TEST_P(KeysInALongLine, GoWhereQtsPaneGoes) {
    const auto& [Text, Keys] = GetParam();
    Panes Both(Text.Bytes);
    int Wrong = 0;
    const std::vector<std::size_t> Places = Starts(Both);
    // An edit in Qt's pane lays its whole line out again: a quarter of the places for those.
    for (std::size_t Place = 0; Place < Places.size(); Place += Keys.Edits ? 4 : 1) {
        const std::size_t Start = Places[Place];
        Both.Place(Start);
        for (std::size_t I = 0; I < Keys.Keys.size(); ++I) {
            QTest::keyClick(Both.Pane, Keys.Keys[I].Key, Keys.Keys[I].Modifiers);
            QTest::keyClick(Both.Reference, Keys.Keys[I].Key, Keys.Keys[I].Modifiers);
            const auto Expected = Both.ReferenceEnds();
            if (Both.PaneEnds() != Expected ||
                (Keys.Edits && Both.PaneText() != Both.Reference->toPlainText())) {
                ADD_FAILURE() << "from byte " << Start << ", key " << I + 1
                              << (Keys.Edits ? " (or the text after)" : "") << ": anchor and caret "
                              << Both.PaneEnds().first << ", " << Both.PaneEnds().second
                              << " where Qt's pane has " << Expected.first << ", "
                              << Expected.second;
                ++Wrong;
                break;
            }
        }
        if (Keys.Edits) {
            Both.Pane->Undo();
            Both.Reference->undo();
        }
        ASSERT_LT(Wrong, 5) << "and more";
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, KeysInALongLine,
                         testing::Combine(testing::ValuesIn(Texts()),
                                          testing::ValuesIn(KeyTable())),
                         [](const auto& Info) {
                             return std::string(std::get<0>(Info.param).Name) + "_" +
                                    std::get<1>(Info.param).Name;
                         });

// A double click selects the word under it, wherever the word lies in the line.
class DoubleClickInALongLine : public testing::TestWithParam<TText> {};

TEST_P(DoubleClickInALongLine, SelectsAsQtsPane) {
    Panes Both(GetParam().Bytes);
    int Wrong = 0;
    for (const std::size_t Start : Starts(Both)) {
        // Letters only: Qt's pane takes a space or a mark with the word before, and the pane
        // does not.
        if (!QChar::isLetter(QString::fromUtf8(Both.Bytes.data() + Start, 4).toUcs4().front()))
            continue;
        Both.Place(Start);
        const QRect PaneAt = Both.Pane->CursorRect();
        const QRect ReferenceAt = Both.Reference->cursorRect();
        QTest::mouseDClick(Both.Pane->viewport(), Qt::LeftButton, {},
                           {PaneAt.x() + 1, PaneAt.center().y()});
        QTest::mouseRelease(Both.Pane->viewport(), Qt::LeftButton, {},
                            {PaneAt.x() + 1, PaneAt.center().y()});
        QTest::mouseDClick(Both.Reference->viewport(), Qt::LeftButton, {},
                           {ReferenceAt.x() + 1, ReferenceAt.center().y()});
        QTest::mouseRelease(Both.Reference->viewport(), Qt::LeftButton, {},
                            {ReferenceAt.x() + 1, ReferenceAt.center().y()});
        // Qt's pane keeps the selection's anchor at the word's start.
        const auto [Anchor, Caret] = Both.PaneEnds();
        const auto [ReferenceAnchor, ReferenceCaret] = Both.ReferenceEnds();
        if (std::minmax(Anchor, Caret) != std::minmax(ReferenceAnchor, ReferenceCaret)) {
            ADD_FAILURE() << "at byte " << Start << ": " << Anchor << " to " << Caret
                          << " where Qt's pane selects " << ReferenceAnchor << " to "
                          << ReferenceCaret;
            ++Wrong;
        }
        ASSERT_LT(Wrong, 5) << "and more";
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, DoubleClickInALongLine, testing::ValuesIn(Texts()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace

int main(int Count, char** Arguments) {
    // Drawn off the screen unless a platform is asked for.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(Count, Arguments);
    testing::InitGoogleTest(&Count, Arguments);
    return RUN_ALL_TESTS();
}
