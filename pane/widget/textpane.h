// An editable multi-line text pane for texts of any size, in the way large-log viewers work: it
// holds its text as UTF-8 bytes with an index of line starts, and lays out only the lines in view.
#pragma once

#include "panebuffer.h"
#include "panelayout.h"
#include "paneundo.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QPointer>
#include <QTextLayout>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QKeyEvent;
class QMenu;
class QMimeData;

// Makes Qt ask for the interface of paneaccessible.cpp for every text pane; once is enough.
void InstallTextPaneAccessibility();

class TTextPane : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TTextPane(QWidget* Parent = nullptr);
    ~TTextPane() override;

    // Empties the pane, and its undo history.
    void Clear();
    // Empties the pane and appends Bytes to it as one line (see TPaneBuffer::Load).
    void Load(std::string_view Bytes);
    // Empties the pane and shows Text, which it takes over.
    void Load(TPaneBuffer Text);
    // What makes a text that comes in parts, of about Lines lines, for Load: it finds as it
    // goes what Load would look for.
    static TPaneBuilder Builder(std::size_t Lines);
    const TPaneBuffer& Buffer() const noexcept { return Text; }
    // The text as the pane holds it.
    std::string Bytes() const { return Text.Text(0, Text.Size()); }

    // Byte offsets into the text, always at the start of a character.
    std::size_t CaretPosition() const noexcept { return Caret; }
    std::size_t AnchorPosition() const noexcept { return Anchor; }
    void SetSelection(std::size_t AnchorAt, std::size_t CaretAt);
    std::string SelectedBytes() const;
    bool HasSelection() const noexcept { return Caret != Anchor; }
    // The line of text and the visual row within it shown at the top.
    std::size_t TopLine() const noexcept { return TopLineIndex; }
    int TopLineRow() const;
    bool IsCaretShown() const noexcept { return CaretShown; }
    // Counts the changes of the text.
    std::uint64_t Revision() const noexcept { return Edits; }

    // Replaces the selection with Bytes (valid UTF-8), as one step to undo.
    void Insert(std::string_view Bytes);
    void Undo();
    void Redo();
    bool CanUndo() const noexcept { return History.CanUndo(); }
    bool CanRedo() const noexcept { return History.CanRedo(); }
    void Cut();
    void Copy() const;
    void Paste();
    void SelectAll();
    void DeleteSelection();
    // The context menu's actions, as the pane offers them now.
    QMenu* CreateContextMenu();

    // Where a byte offset is shown, in viewport coordinates, while it is in view.
    QRect CursorRect(std::size_t Pos) const;
    QRect CursorRect() const { return CursorRect(Caret); }
    // The byte offset nearest to a point of the viewport.
    std::size_t PositionAt(QPoint Point) const;
    // The bytes from the start of the row that Pos is shown in to the start of the next row, or
    // to the end of its line: its line end is no part of it.
    std::pair<std::size_t, std::size_t> DisplayRow(std::size_t Pos) const;
    // The UTF-16 units laid out so far: what paints, moves and edits have cost in layout.
    std::uint64_t UnitsLaidOut() const noexcept { return LaidOutUnits + Layouts.UnitsLaidOut(); }

signals:
    void TextChanged();

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void inputMethodEvent(QInputMethodEvent* Event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;

private:
    using TRow = TPaneLayout::TRow;

    // Whether Key, pressed while the pane has the focus, goes to the pane before any shortcut.
    static bool IsPaneShortcut(const QKeyEvent* Key);
    std::size_t CharacterStart(std::size_t Pos) const;
    void Invalidate();
    void PlacePreedit();
    void RelayCaretSegment();
    int Column(std::size_t Pos) const; // within its line, in UTF-16 units
    std::size_t ByteOffset(std::size_t Line, int Utf16) const;
    int AccessibleOffset(std::size_t Pos) const;

    void Edit(std::size_t Pos, std::size_t Count, std::string_view Inserted, TEditKind Kind);
    void Apply(std::size_t Pos, std::size_t Count, const TSpans& Inserted);
    void MoveCaret(std::size_t Pos, bool KeepAnchor);
    void TellReaders();
    bool HandleEditKey(QKeyEvent* Event);
    bool HandleMoveKey(QKeyEvent* Event);
    std::size_t NextPosition(std::size_t Pos, QTextLayout::CursorMode Mode) const;
    std::size_t PreviousPosition(std::size_t Pos, QTextLayout::CursorMode Mode) const;
    std::size_t WordMove(std::size_t Pos, bool Onwards) const;
    std::size_t SidePosition(std::size_t Pos, bool Right) const;
    std::size_t RowEdge(std::size_t Pos, bool Start) const;
    std::size_t VerticalPosition(std::size_t Pos, int Rows);
    std::pair<std::size_t, std::size_t> WordAt(std::size_t Pos) const;

    TRow LastTop() const;
    void SetTop(TRow Top);
    void ScrollRows(int Rows);
    void SelectTo(std::size_t Pos);
    void ScrollBarAction(int Action);
    void EnsureCaretVisible();
    void UpdateScrollBar();
    void RestartBlink();
    void SetXSelection();
    void PasteFrom(QClipboard::Mode Mode);
    int LayoutWidth() const;
    int AreaHeight() const;
    int PageRows() const;

    // Before the text changes, and before its storage goes.
    void KeepXSelection();
    void OwnXSelection();
    void CommitPreedit();

    TPaneBuffer Text;
    std::uint64_t Edits = 0;
    QPointer<QMimeData> XSelection; // ours while it is the X selection
    std::size_t Caret = 0;
    std::size_t Anchor = 0;
    std::size_t ToldCaret = 0; // as a reader was last told them
    std::size_t ToldAnchor = 0;
    qreal WantedX = -1; // the column that up and down keep, while they repeat
    std::size_t TopLineIndex = 0;
    std::size_t TopSegment = 0;
    int TopRow = 0;
    bool SettingScrollBar = false;
    TPaneLayout Layouts{Text};
    int LaidWidth = 0;                      // of the layouts held
    mutable std::uint64_t LaidOutUnits = 0; // by the word moves, beside those of Layouts
    mutable std::optional<TRow> LastTopCache;

    TUndoHistory History;

    QString Preedit;
    int PreeditCursor = 0;
    QList<QTextLayout::FormatRange> PreeditFormats; // from the start of Preedit

    QBasicTimer Blink;
    bool CaretShown = false;
    bool Selecting = false;
    // After a double click the selection grows by words, after a triple click by lines.
    enum class TUnit { Characters, Words, Lines } SelectingBy = TUnit::Characters;
    std::pair<std::size_t, std::size_t> WordAnchor;
    QBasicTimer TripleClick; // while a third click makes a triple click
    QPoint TripleClickAt;
    QBasicTimer AutoScroll; // while a drag is held past the top or the bottom
    QPoint DragAt;
    int WheelTurn = 0;
};
