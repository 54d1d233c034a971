// A text pane and the input method: text being composed is shown in its line at the caret
// until it is committed, and the input method asks about the caret's line in UTF-16 units.
#include "panestrings.h"
#include "textpane.h"

#include <QInputMethodEvent>

#include <algorithm>

void TTextPane::inputMethodEvent(QInputMethodEvent* Event) {
    if (!Event->commitString().isEmpty() || Event->replacementLength() > 0) {
        if (Event->replacementLength() > 0 && !HasSelection()) {
            // The replaced range is counted in characters from the caret, within its line.
            const std::size_t Line = Text.LineOf(Caret);
            const int From = std::max(0, Column(Caret) + Event->replacementStart());
            Anchor = ByteOffset(Line, From);
            Caret = ByteOffset(Line, From + Event->replacementLength());
        }
        const auto [First, Last] = std::minmax(Caret, Anchor);
        Preedit.clear();
        Edit(First, Last - First, Event->commitString().toStdString(), TEditKind::Typing);
    }
    if (!Event->preeditString().isEmpty() && HasSelection()) DeleteSelection();
    Preedit = Event->preeditString();
    PreeditCursor = static_cast<int>(Preedit.size());
    for (const QInputMethodEvent::Attribute& Attribute : Event->attributes())
        if (Attribute.type == QInputMethodEvent::Cursor) PreeditCursor = Attribute.start;
    Invalidate();
    EnsureCaretVisible();
    viewport()->update();
    Event->accept();
}

QVariant TTextPane::inputMethodQuery(Qt::InputMethodQuery Query) const {
    const std::size_t Line = Text.LineOf(Caret);
    switch (Query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
        return CursorRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return Column(Caret);
    case Qt::ImAnchorPosition:
        return Text.LineOf(Anchor) == Line ? Column(Anchor) : Column(Caret);
    case Qt::ImSurroundingText:
        return DisplayText(ShownLine(Line).Bytes);
    case Qt::ImCurrentSelection:
        return FromPaneBytes(SelectedBytes());
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(Query);
    }
}
