// What a screen reader sees of a text pane: an editable text with a caret and a selection, at
// offsets in UTF-16 units from the start of the text.
#include "paneaccessible.h"

#include "panestrings.h"
#include "textpane.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

namespace {

// Serves a screen reader's calls from the pane's current state and keeps no copy of the text or
// selection. Offsets that come in pass through Position, which turns UTF-16 units into byte
// positions, and positions that go out pass through Offset. Edits go through the pane's own
// selection and Insert.
class TTextPaneAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
public:
    explicit TTextPaneAccessible(TTextPane* Pane)
        : QAccessibleWidget(Pane, QAccessible::EditableText) {}

    // Each base lies at its own address within the object and void* drops the type, so the cast to
    // the exact interface must come before the conversion.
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
        // The pane has one selection, index 0; another index, or no selection, reports the empty
        // range 0 to 0.
        if (Index != 0 || !Pane()->HasSelection()) return;
        // By value: std::minmax of two temporaries would return references to them.
        const auto [First, Last] = std::minmax({Pane()->CaretPosition(), Pane()->AnchorPosition()});
        *Start = Offset(First);
        *End = Offset(Last);
    }
    int selectionCount() const override { return Pane()->HasSelection() ? 1 : 0; }
    // With a single selection to hold, adding one replaces the current one.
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
        // In "aéb", text(1, 2) becomes bytes 1 to 3, the two bytes of é.
        const std::size_t First = Position(Start), Last = Position(End);
        // Also keeps a reversed range from wrapping the unsigned Last - First.
        if (Last <= First) return {};
        return FromPaneBytes(Pane()->Buffer().Text(First, Last - First));
    }
    QString text(QAccessible::Text Kind) const override { return QAccessibleWidget::text(Kind); }
    int characterCount() const override { return Offset(Pane()->Buffer().Size()); }
    QRect characterRect(int At) const override {
        const QRect Rect = Pane()->CursorRect(Position(At));
        // A null rectangle stays null; mapped to the screen it would gain a position.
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
    // Insertion and deletion end here too: an empty range inserts, an empty Inserted deletes. The
    // selection tells Insert which range to replace, so the user's own selection is lost.
    void replaceText(int Start, int End, const QString& Inserted) override {
        Pane()->SetSelection(Position(Start), Position(End));
        Pane()->Insert(FromOutside(Inserted));
    }

private:
    TTextPane* Pane() const { return static_cast<TTextPane*>(widget()); }
    int Offset(std::size_t Pos) const {
        return static_cast<int>(Pane()->Buffer().Utf16Offset(Pos));
    }
    std::size_t Position(int Offset) const {
        // Without the clamp, -1 would turn into a huge unsigned offset and land at the end of the
        // text.
        return Pane()->Buffer().Utf16Position(static_cast<std::size_t>(std::max(Offset, 0)));
    }
};

QAccessibleInterface* AccessibleFor(const QString& ClassName, QObject* Object) {
    // The downcast rests on the class name; nullptr leaves other objects to Qt's other factories.
    if (ClassName == QLatin1String("TTextPane") && Object && Object->isWidgetType())
        return new TTextPaneAccessible(static_cast<TTextPane*>(Object));
    return nullptr;
}

} // namespace

void InstallTextPaneAccessibility() {
    QAccessible::installFactory(AccessibleFor);
}

// Must count as Offset above does, so that both give one number for the same position.
int TTextPane::AccessibleOffset(std::size_t Pos) const {
    return static_cast<int>(Text.Utf16Offset(Pos));
}
