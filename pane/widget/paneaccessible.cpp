// What a screen reader sees of a text pane: an editable text with a caret and a selection, at
// offsets in UTF-16 units from the start of the text, in which each line end is one "\n". What a
// reader asks costs the same in a text of any size, unless it asks for a stretch of the text or
// for a line, which cost with their length up to the most a reader is told at once.
#include "panereadertext.h"
#include "panestrings.h"
#include "textpane.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace {

// How far from an offset a character, a word or a sentence is looked for: one that is longer
// is cut there. Finding them costs with the length of the text searched.
std::size_t Reach(QTextBoundaryFinder::BoundaryType Kind) {
    switch (Kind) {
    case QTextBoundaryFinder::Grapheme:
        return 64;
    case QTextBoundaryFinder::Word:
        return 256;
    default:
        return 4096;
    }
}

std::optional<QTextBoundaryFinder::BoundaryType> FinderType(QAccessible::TextBoundaryType Type) {
    switch (Type) {
    case QAccessible::CharBoundary:
        return QTextBoundaryFinder::Grapheme;
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
    default:
        return std::nullopt;
    }
}

bool AtItemEdge(const QTextBoundaryFinder& Finder) {
    return Finder.boundaryReasons().testAnyFlags(QTextBoundaryFinder::StartOfItem |
                                                 QTextBoundaryFinder::EndOfItem);
}

// The last start or end of a word, a sentence or a character at or before At; the start of the
// text searched counts as one.
int EdgeAtOrBefore(QTextBoundaryFinder& Finder, int At) {
    Finder.setPosition(At);
    while (Finder.position() > 0 && !AtItemEdge(Finder))
        Finder.toPreviousBoundary();
    return std::max(static_cast<int>(Finder.position()), 0);
}

// The first one after At, or the end of the text searched, End.
int EdgeAfter(QTextBoundaryFinder& Finder, int At, int End) {
    if (At >= End) return End;
    Finder.setPosition(At);
    for (;;) {
        const int Next = static_cast<int>(Finder.toNextBoundary());
        if (Next < 0 || Next >= End) return End;
        if (AtItemEdge(Finder)) return Next;
    }
}

class TTextPaneAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
public:
    explicit TTextPaneAccessible(TTextPane* Pane)
        : QAccessibleWidget(Pane, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType Type) override {
        if (Type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (Type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(Type);
    }
    QAccessible::State state() const override {
        QAccessible::State State = QAccessibleWidget::state();
        State.editable = true;
        State.multiLine = true;
        State.selectableText = true;
        return State;
    }

    // The text interface
    void selection(int Index, int* Start, int* End) const override {
        *Start = *End = 0;
        if (Index != 0 || !Pane()->HasSelection()) return;
        // By value: std::minmax of two temporaries would return references to them.
        const auto [First, Last] = std::minmax({Pane()->CaretPosition(), Pane()->AnchorPosition()});
        *Start = Offset(First);
        *End = Offset(Last);
    }
    int selectionCount() const override { return Pane()->HasSelection() ? 1 : 0; }
    void addSelection(int Start, int End) override { setSelection(0, Start, End); }
    void removeSelection(int) override {
        Pane()->SetSelection(Pane()->CaretPosition(), Pane()->CaretPosition());
    }
    void setSelection(int, int Start, int End) override {
        Pane()->SetSelection(Position(Start), Position(End));
    }
    int cursorPosition() const override { return Offset(Pane()->CaretPosition()); }
    void setCursorPosition(int At) override { Pane()->SetSelection(Position(At), Position(At)); }
    QString text(int Start, int End) const override {
        const std::size_t First = Position(Start), Last = Position(End);
        if (Last <= First) return {};
        return ToldText(Pane()->Buffer(), First, Last);
    }
    // Lines are those the pane shows, each with the line end or the lone LF that ends it; words,
    // sentences and characters those that Qt finds in the text around the offset.
    QString textBeforeOffset(int At, QAccessible::TextBoundaryType Type, int* Start,
                             int* End) const override {
        *Start = *End = -1;
        At = Resolved(At);
        if (At <= 0 || At > characterCount()) return {};
        if (IsLines(Type)) {
            const TRow Row = RowAt(Position(At), Type);
            return Row.From > 0 ? RowText(RowAt(Row.From - 1, Type), Start, End) : QString();
        }
        const auto Kind = FinderType(Type);
        return Kind ? Item(*Kind, At, -1, Start, End) : QString();
    }
    QString textAfterOffset(int At, QAccessible::TextBoundaryType Type, int* Start,
                            int* End) const override {
        *Start = *End = -1;
        At = Resolved(At);
        if (At < 0 || At >= characterCount()) return {};
        if (IsLines(Type)) {
            const TRow Row = RowAt(Position(At), Type);
            return Row.Ended ? RowText(RowAt(Row.To, Type), Start, End) : QString();
        }
        const auto Kind = FinderType(Type);
        return Kind ? Item(*Kind, At, 1, Start, End) : QString();
    }
    QString textAtOffset(int At, QAccessible::TextBoundaryType Type, int* Start,
                         int* End) const override {
        *Start = *End = -1;
        At = Resolved(At);
        const int Count = characterCount();
        if (Count == 0 || At < 0 || At > Count) return {};
        if (IsLines(Type)) return RowText(RowAt(Position(At), Type), Start, End);
        if (Type == QAccessible::NoBoundary) {
            const TPaneBuffer& Text = Pane()->Buffer();
            *Start = 0;
            *End = Offset(ToldEnd(Text, 0, Text.Size()));
            return text(0, Count);
        }
        if (At == Count && Type == QAccessible::CharBoundary) return {};
        const auto Kind = FinderType(Type);
        return Kind ? Item(*Kind, At, 0, Start, End) : QString();
    }
    QString text(QAccessible::Text Kind) const override { return QAccessibleWidget::text(Kind); }
    int characterCount() const override { return Offset(Pane()->Buffer().Size()); }
    QRect characterRect(int At) const override {
        const QRect Rect = Pane()->CursorRect(Position(At));
        if (Rect.isNull()) return {};
        return QRect(Pane()->viewport()->mapToGlobal(Rect.topLeft()), Rect.size());
    }
    int offsetAtPoint(const QPoint& Point) const override {
        return Offset(Pane()->PositionAt(Pane()->viewport()->mapFromGlobal(Point)));
    }
    void scrollToSubstring(int Start, int) override { setCursorPosition(Start); }
    QString attributes(int At, int* Start, int* End) const override {
        *Start = *End = At;
        return {};
    }

    // The editable text interface
    void deleteText(int Start, int End) override { replaceText(Start, End, {}); }
    void insertText(int At, const QString& Inserted) override { replaceText(At, At, Inserted); }
    void replaceText(int Start, int End, const QString& Inserted) override {
        Pane()->SetSelection(Position(Start), Position(End));
        Pane()->Insert(FromOutside(Inserted));
    }

private:
    // The text, and what a reader finds in it, around an offset.
    struct TWindow {
        int Start = 0; // the offset of the first character of Text
        QString Text;
    };
    struct TRow {
        std::size_t From = 0;
        std::size_t To = 0;
        bool Ended = false; // by a "\n" or by a cut, after which another row starts
    };

    TTextPane* Pane() const { return static_cast<TTextPane*>(widget()); }
    int Offset(std::size_t Pos) const {
        return static_cast<int>(ReaderOffset(Pane()->Buffer(), Pos));
    }
    std::size_t Position(int Offset) const {
        return ReaderPosition(Pane()->Buffer(), static_cast<std::size_t>(std::max(Offset, 0)));
    }
    // Readers ask at -2 for the caret and at -1 for the end.
    int Resolved(int At) const {
        return At == -2 ? cursorPosition() : At == -1 ? characterCount() : At;
    }
    static bool IsLines(QAccessible::TextBoundaryType Type) {
        return Type == QAccessible::LineBoundary || Type == QAccessible::ParagraphBoundary;
    }
    // The bytes of the line that a reader reads at Pos: for a line, the row the pane shows it in,
    // as Qt's panes and the Windows control answer; for a paragraph, up to a line end or a lone
    // LF, either of which ends it and is read as "\n", or the end of the text. A paragraph longer
    // than a reader is told at once is read in pieces of that length.
    TRow RowAt(std::size_t Pos, QAccessible::TextBoundaryType Type) const {
        if (Type == QAccessible::LineBoundary) return DisplayRowAt(Pos);
        const TRow Line = LineAt(Pos);
        for (std::size_t From = Line.From;;) {
            const std::size_t To = ToldEnd(Pane()->Buffer(), From, Line.To);
            if (Pos < To || To == Line.To) return {From, To, To < Line.To || Line.Ended};
            From = To;
        }
    }
    // The row the pane shows Pos in; the last row of a line ends with the line end.
    TRow DisplayRowAt(std::size_t Pos) const {
        const TPaneBuffer& Text = Pane()->Buffer();
        const auto [From, To] = Pane()->DisplayRow(Pos);
        const std::size_t Line = Text.LineOf(Pos);
        const bool Last = Line + 1 == Text.LineCount(), LastRow = To >= Text.LineEnd(Line);
        const std::size_t End = !LastRow ? To : Last ? Text.Size() : Text.LineStart(Line + 1);
        // A lone LF ends a row too.
        const std::string Bytes = Text.Text(From, End - From);
        const std::size_t Before = Pos > From ? Bytes.rfind('\n', Pos - From - 1) : Bytes.npos;
        const std::size_t After = Bytes.find('\n', Pos - From);
        const std::size_t Start = Before == Bytes.npos ? From : From + Before + 1;
        if (After != Bytes.npos && From + After + 1 < End) return {Start, From + After + 1, true};
        return {Start, End, !LastRow || !Last};
    }
    TRow LineAt(std::size_t Pos) const {
        const TPaneBuffer& Text = Pane()->Buffer();
        const std::size_t Line = Text.LineOf(Pos), Start = Text.LineStart(Line);
        const bool Last = Line + 1 == Text.LineCount();
        const std::string Bytes = Text.Text(Start, Text.LineEnd(Line) - Start);
        const std::size_t Before = Pos > Start ? Bytes.rfind('\n', Pos - Start - 1) : Bytes.npos;
        const std::size_t After = Bytes.find('\n', Pos - Start);
        const std::size_t From = Before == Bytes.npos ? Start : Start + Before + 1;
        if (After != Bytes.npos) return {From, Start + After + 1, true};
        return {From, Last ? Text.Size() : Text.LineStart(Line + 1), !Last};
    }
    QString RowText(TRow Row, int* Start, int* End) const {
        *Start = Offset(Row.From);
        *End = Offset(Row.To);
        return ReaderText(Pane()->Buffer().Text(Row.From, Row.To - Row.From));
    }
    // The text no further than Reach from At either way.
    TWindow Around(int At, std::size_t Reach) const {
        const TPaneBuffer& Text = Pane()->Buffer();
        const auto Near = static_cast<std::size_t>(At);
        const std::size_t From = ReaderPosition(Text, Near - std::min(Near, Reach));
        const std::size_t To = ReaderPosition(Text, Near + Reach);
        return {Offset(From), ReaderText(Text.Text(From, To - From))};
    }
    // The word, sentence or character of Kind at At, or the one before it or after it (Step -1,
    // 0 or 1), as Qt's default text interface finds them in the whole text.
    QString Item(QTextBoundaryFinder::BoundaryType Kind, int At, int Step, int* Start,
                 int* End) const {
        const TWindow Window = Around(At, Reach(Kind));
        QTextBoundaryFinder Finder(Kind, Window.Text);
        const int Size = static_cast<int>(Window.Text.size()), Here = At - Window.Start;
        int From = 0, To = 0;
        if (Step < 0) {
            To = EdgeAtOrBefore(Finder, Here);
            // Qt's own answer when there is none: no start, but an end.
            if (To <= 0) {
                *End = Window.Start;
                return {};
            }
            From = EdgeAtOrBefore(Finder, To - 1);
        } else if (Step > 0) {
            From = EdgeAfter(Finder, Here, Size);
            To = EdgeAfter(Finder, From, Size);
            if (From == To) return {};
        } else {
            From = EdgeAtOrBefore(Finder, Here);
            To = EdgeAfter(Finder, From, Size);
        }
        *Start = Window.Start + From;
        *End = Window.Start + To;
        return Window.Text.mid(From, To - From);
    }
};

QAccessibleInterface* AccessibleFor(const QString& ClassName, QObject* Object) {
    if (ClassName == QLatin1String("TTextPane") && Object && Object->isWidgetType())
        return new TTextPaneAccessible(static_cast<TTextPane*>(Object));
    return nullptr;
}

} // namespace

void InstallTextPaneAccessibility() {
    QAccessible::installFactory(AccessibleFor);
}

int TTextPane::AccessibleOffset(std::size_t Pos) const {
    return static_cast<int>(ReaderOffset(Text, Pos));
}
