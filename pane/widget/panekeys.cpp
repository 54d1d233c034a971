// The keys of a text pane: the table of keys that move the caret or select, the keys that edit,
// and the keys the pane keeps from the window's shortcuts.
#include "panestrings.h"
#include "textpane.h"

#include <QKeyEvent>

#include <algorithm>

namespace {

// Ctrl+Y and Ctrl+Shift+Z redo too, wherever the platform's own key for it is another.
bool IsOtherRedoKey(const QKeyEvent* Key) {
    const Qt::KeyboardModifiers Modifiers = Key->modifiers() & ~Qt::KeypadModifier;
    return (Key->key() == Qt::Key_Y && Modifiers == Qt::ControlModifier) ||
           (Key->key() == Qt::Key_Z && Modifiers == (Qt::ControlModifier | Qt::ShiftModifier));
}

} // namespace

bool TTextPane::IsPaneShortcut(const QKeyEvent* Key) {
    // Editing keys belong to the pane while it has the focus; Alt with a letter does not.
    const bool Plain =
        !(Key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) &&
        !Key->text().isEmpty() && Key->text().at(0).isPrint();
    return Plain || IsOtherRedoKey(Key) || Key->matches(QKeySequence::Undo) ||
           Key->matches(QKeySequence::Redo) || Key->matches(QKeySequence::Cut) ||
           Key->matches(QKeySequence::Copy) || Key->matches(QKeySequence::Paste) ||
           Key->matches(QKeySequence::SelectAll) || Key->matches(QKeySequence::Delete) ||
           Key->key() == Qt::Key_Home || Key->key() == Qt::Key_End;
}

bool TTextPane::HandleEditKey(QKeyEvent* Event) {
    const Qt::KeyboardModifiers Modifiers = Event->modifiers() & ~Qt::KeypadModifier;
    if (Event == QKeySequence::Undo) {
        Undo();
    } else if (Event == QKeySequence::Redo || IsOtherRedoKey(Event)) {
        Redo();
    } else if (Event == QKeySequence::Cut) {
        Cut();
    } else if (Event == QKeySequence::Copy) {
        Copy();
    } else if (Event == QKeySequence::Paste) {
        Paste();
    } else if (Event == QKeySequence::SelectAll) {
        SelectAll();
    } else if (Event == QKeySequence::InsertParagraphSeparator ||
               Event == QKeySequence::InsertLineSeparator) {
        Insert("\r\n");
    } else if (HasSelection() &&
               (Event->key() == Qt::Key_Backspace || Event == QKeySequence::Delete ||
                Event == QKeySequence::DeleteStartOfWord ||
                Event == QKeySequence::DeleteEndOfWord)) {
        DeleteSelection();
    } else if (Event == QKeySequence::DeleteStartOfWord) {
        const std::size_t From = PreviousPosition(Caret, QTextLayout::SkipWords);
        Edit(From, Caret - From, {}, TEditKind::Other);
    } else if (Event == QKeySequence::DeleteEndOfWord) {
        Edit(Caret, NextPosition(Caret, QTextLayout::SkipWords) - Caret, {}, TEditKind::Other);
    } else if (Event->key() == Qt::Key_Backspace && !(Modifiers & ~Qt::ShiftModifier)) {
        // One character goes, or the CR LF that ends the line before.
        std::size_t From = Caret;
        if (From == Text.LineStart(Text.LineOf(From)))
            From = PreviousPosition(From, QTextLayout::SkipCharacters);
        else
            while (From > 0 && IsContinuation(Text.At(--From))) {
            }
        Edit(From, Caret - From, {}, TEditKind::DeletingBack);
    } else if (Event == QKeySequence::Delete) {
        Edit(Caret, NextPosition(Caret, QTextLayout::SkipCharacters) - Caret, {},
             TEditKind::DeletingForward);
    } else {
        // Typed text: no control character, so never a tab from the Tab key.
        const QString Typed = Event->text();
        if (Typed.isEmpty() || (Modifiers & (Qt::ControlModifier | Qt::MetaModifier)) ||
            std::any_of(Typed.begin(), Typed.end(),
                        [](QChar Ch) { return Ch.category() == QChar::Other_Control; }))
            return false;
        const auto [First, Last] = std::minmax(Caret, Anchor);
        Edit(First, Last - First, Typed.toStdString(), TEditKind::Typing);
    }
    return true;
}

bool TTextPane::HandleMoveKey(QKeyEvent* Event) {
    using Key = QKeySequence::StandardKey;
    using Mode = QTextLayout::CursorMode;
    enum class TMove {
        Right,
        Left,
        Next,
        Previous,
        Down,
        Up,
        RowStart,
        RowEnd,
        LineStart,
        LineEnd,
        Start,
        End,
        PageDown,
        PageUp
    };
    struct TBinding {
        Key Move, Select;
        TMove What;
        Mode By;
    };
    static constexpr TBinding Bindings[] = {
        {Key::MoveToNextChar, Key::SelectNextChar, TMove::Right, QTextLayout::SkipCharacters},
        {Key::MoveToPreviousChar, Key::SelectPreviousChar, TMove::Left,
         QTextLayout::SkipCharacters},
        {Key::MoveToNextWord, Key::SelectNextWord, TMove::Next, QTextLayout::SkipWords},
        {Key::MoveToPreviousWord, Key::SelectPreviousWord, TMove::Previous, QTextLayout::SkipWords},
        {Key::MoveToNextLine, Key::SelectNextLine, TMove::Down, {}},
        {Key::MoveToPreviousLine, Key::SelectPreviousLine, TMove::Up, {}},
        {Key::MoveToStartOfLine, Key::SelectStartOfLine, TMove::RowStart, {}},
        {Key::MoveToEndOfLine, Key::SelectEndOfLine, TMove::RowEnd, {}},
        {Key::MoveToStartOfBlock, Key::SelectStartOfBlock, TMove::LineStart, {}},
        {Key::MoveToEndOfBlock, Key::SelectEndOfBlock, TMove::LineEnd, {}},
        {Key::MoveToStartOfDocument, Key::SelectStartOfDocument, TMove::Start, {}},
        {Key::MoveToEndOfDocument, Key::SelectEndOfDocument, TMove::End, {}},
        {Key::MoveToNextPage, Key::SelectNextPage, TMove::PageDown, {}},
        {Key::MoveToPreviousPage, Key::SelectPreviousPage, TMove::PageUp, {}},
    };
    const auto Found =
        std::find_if(std::begin(Bindings), std::end(Bindings), [&](const TBinding& B) {
            return Event->matches(B.Move) || Event->matches(B.Select);
        });
    if (Found == std::end(Bindings)) return false;
    CommitPreedit();
    const bool Select = Event->matches(Found->Select);
    const std::size_t Line = Text.LineOf(Caret);
    const auto [First, Last] = std::minmax(Caret, Anchor);
    std::size_t To = Text.Size(); // where End goes
    bool Vertical = false;
    // Words are next and previous as the caret's line reads, right to left or left to right.
    const auto Backwards = [&] { return Layouts.ReadsRightToLeft(Line); };
    switch (Found->What) {
    case TMove::Right:
    case TMove::Left:
        // A selection collapses to its end or its start first, as everywhere else.
        if (!Select && HasSelection())
            To = Found->What == TMove::Right ? Last : First;
        else
            To = SidePosition(Caret, Found->What == TMove::Right);
        break;
    case TMove::Next:
        To = Backwards() ? PreviousPosition(Caret, Found->By) : NextPosition(Caret, Found->By);
        break;
    case TMove::Previous:
        To = Backwards() ? NextPosition(Caret, Found->By) : PreviousPosition(Caret, Found->By);
        break;
    case TMove::Down:
    case TMove::Up:
        To = VerticalPosition(Caret, Found->What == TMove::Down ? 1 : -1);
        Vertical = true;
        break;
    case TMove::PageDown:
    case TMove::PageUp: {
        const int Rows = Found->What == TMove::PageDown ? PageRows() : -PageRows();
        To = VerticalPosition(Caret, Rows);
        ScrollRows(Rows);
        Vertical = true;
        break;
    }
    case TMove::RowStart:
    case TMove::RowEnd:
        To = RowEdge(Caret, Found->What == TMove::RowStart);
        break;
    case TMove::LineStart:
        To = Text.LineStart(Line);
        break;
    case TMove::LineEnd:
        To = Text.LineEnd(Line);
        break;
    case TMove::Start:
        To = 0;
        break;
    case TMove::End:
        break;
    }
    const qreal KeptX = WantedX;
    MoveCaret(To, Select);
    WantedX = Vertical ? KeptX : -1;
    if (Select) SetXSelection();
    return true;
}

// The next caret position on screen to the right of Pos, or to the left, as the arrow keys move:
// within a line of mixed directions that is not the next one in the text. Past the side of its
// line the caret goes on to the line that reads on that way: the next one after the end of a
// line, and the one before at its start.
std::size_t TTextPane::SidePosition(std::size_t Pos, bool Right) const {
    const std::size_t Line = Text.LineOf(Pos);
    const std::size_t Segment = Layouts.SegmentOf(Pos);
    const QTextLayout& Laid = Layouts.Layout(Line, Segment);
    const bool Onwards = Right != Layouts.ReadsRightToLeft(Line);
    const int Col = Layouts.SegmentColumn(Pos);
    // Inside a cluster, where the layout does not move the caret, the text's order does.
    if (!Laid.isValidCursorPosition(Col))
        return Onwards ? NextPosition(Pos, QTextLayout::SkipCharacters)
                       : PreviousPosition(Pos, QTextLayout::SkipCharacters);
    const int To = Right ? Laid.rightCursorPosition(Col) : Laid.leftCursorPosition(Col);
    if (To != Col) return Layouts.SegmentPosition(Line, Segment, To);
    // At the side of a part of a long line, the next part reads on.
    if (Onwards && Pos < Text.LineEnd(Line) && Layouts.HasSegmentAfter(Line, Segment))
        return NextPosition(Pos, QTextLayout::SkipCharacters);
    if (!Onwards && Pos > Text.LineStart(Line) && Segment > 0)
        return PreviousPosition(Pos, QTextLayout::SkipCharacters);
    if (Onwards) return Line + 1 < Text.LineCount() ? Text.LineStart(Line + 1) : Pos;
    return Line > 0 ? Text.LineEnd(Line - 1) : Pos;
}

void TTextPane::keyPressEvent(QKeyEvent* Event) {
    if (HandleMoveKey(Event) || HandleEditKey(Event))
        Event->accept();
    else
        QAbstractScrollArea::keyPressEvent(Event);
}
