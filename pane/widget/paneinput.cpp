// A text pane and the input method: text being composed is shown in its line at the caret, as
// the input method formats it, until it is committed, and the input method asks about the
// caret's line in UTF-16 units.
#include "panestrings.h"
#include "textpane.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QTextCharFormat>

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
    PreeditFormats.clear();
    // Composed text is underlined at the least, whatever the input method asks for it besides.
    if (!Preedit.isEmpty()) {
        QTextCharFormat Underlined;
        Underlined.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        PreeditFormats.append({0, static_cast<int>(Preedit.size()), Underlined});
    }
    for (const QInputMethodEvent::Attribute& Attribute : Event->attributes()) {
        if (Attribute.type == QInputMethodEvent::Cursor) PreeditCursor = Attribute.start;
        if (Attribute.type != QInputMethodEvent::TextFormat) continue;
        const QTextCharFormat Format = qvariant_cast<QTextFormat>(Attribute.value).toCharFormat();
        if (Format.isValid() && !Preedit.isEmpty())
            PreeditFormats.append({Attribute.start, Attribute.length, Format});
    }
    PlacePreedit();
    RelayCaretSegment();
    EnsureCaretVisible();
    viewport()->update();
    Event->accept();
}

// The text being composed becomes text where it was composed, before the caret moves away from
// there. The input method is asked first, as it may commit other text than it shows; what it
// leaves is committed as shown, and the input method told to start afresh. The view stays.
void TTextPane::CommitPreedit() {
    if (Preedit.isEmpty()) return;
    const TRow Top{TopLineIndex, TopSegment, TopRow};
    if (hasFocus()) QGuiApplication::inputMethod()->commit();
    if (!Preedit.isEmpty()) {
        const std::string Composed = Preedit.toStdString();
        Preedit.clear();
        PreeditFormats.clear();
        Edit(Caret, 0, Composed, TEditKind::Typing);
        if (hasFocus()) QGuiApplication::inputMethod()->reset();
    }
    SetTop(Top);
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
        return DisplayText(Layouts.LineBytes(Line));
    case Qt::ImCurrentSelection:
        return FromPaneBytes(SelectedBytes());
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(Query);
    }
}
