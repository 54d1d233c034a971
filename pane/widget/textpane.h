// An editable multi-line text pane for texts of any size, in the way large-log viewers work: it
// holds its text as UTF-8 bytes with an index of line starts, and lays out only the lines in view.
#pragma once

#include "panebuffer.h"
#include "paneundo.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QPointer>
#include <QTextLayout>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMenu;
class QMimeData;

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
    std::uint64_t UnitsLaidOut() const noexcept { return LaidOutUnits; }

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
    // A stretch of a line's segments, from an anchor where a row of the whole line starts, to
    // the next stretch's anchor or the line's end. A segment ends where a row of the stretch's
    // layout ends, so that the rows are those of one layout of the line: the ends are found in
    // order from the anchor, as far as they are asked for. A line of a few stretches' length
    // has one; a longer one has one for each RunBytes, each found when it is first asked for,
    // so that no move into a long line lays out more than a stretch of it.
    struct TRun {
        std::size_t Place = 0;           // where its anchor is looked for, within the line
        std::size_t Anchor = 0;          // within the line's bytes
        std::size_t DependsTo = 0;       // the bytes from which the anchor was found end here
        bool Found = false;              // the anchor is known
        std::vector<std::size_t> Starts; // of the segments, within the line; the first is Anchor
        std::vector<int> Rows;           // of each segment's layout, 0 until it is laid out
        bool Ended = false;              // the segment of the last start ends where the run does
        std::vector<std::unique_ptr<QTextLayout>> Layouts;
    };
    // One line of text, in runs of segments that are each laid out at the viewport's width on
    // their own, when they are first shown. A segment is named by its run and its place in the
    // run (SegmentId), so that finding the segments of one run leaves the names of the others.
    struct TShownLine {
        std::string Bytes;
        std::vector<TRun> Runs;
        double BytesPerRow = 0; // of the rows measured, once enough are, for the rest's guess
        // Every segment reads as the line does, from the line's first strong character, as
        // Qt reads a paragraph: where that is, and the direction it gives.
        std::size_t Strong = 0;
        bool RightToLeft = false;
        // A stretch where the line repeats a short piece, and the rows' repetition in it, from
        // a row's start to the row that starts at the same place in the piece; 0 where none is
        // known.
        std::size_t CycleFrom = 0, CycleTo = 0, CycleStart = 0, Cycle = 0;
    };
    // A visual row: the line, the segment of it and the row of the segment's layout.
    struct TRow {
        std::size_t Line = 0;
        std::size_t Segment = 0;
        int Row = 0;
        // Spelt out: clang-tidy takes a defaulted <=> for a comparison with a literal 0.
        bool operator==(const TRow&) const = default;
        bool operator<(const TRow& Other) const {
            if (Line != Other.Line) return Line < Other.Line;
            return Segment != Other.Segment ? Segment < Other.Segment : Row < Other.Row;
        }
    };
    // A line too long for one segment, and its rows once counted (0 before), or for a line of
    // runs as last guessed: the scroll bar has a place for each of its rows.
    struct TLongLine {
        std::size_t Line = 0;
        std::size_t Rows = 0;
    };

    std::size_t CharacterStart(std::size_t Pos) const;
    const TShownLine& ShownLine(std::size_t Line) const;
    TShownLine& ShownEntry(std::size_t Line) const;
    std::unique_ptr<QTextLayout> MakeLayout(TShownLine& Shown, std::size_t Line,
                                            std::size_t Segment) const;
    const QTextLayout& Layout(std::size_t Line, std::size_t Segment) const;
    const QTextLayout& Layout(TRow Row) const { return Layout(Row.Line, Row.Segment); }
    bool HasSegmentAfter(std::size_t Line, std::size_t Segment) const;
    TRun& RunAt(TShownLine& Shown, std::size_t Run) const;
    std::size_t RunEnd(TShownLine& Shown, std::size_t Run) const;
    std::size_t RunIndexAt(TShownLine& Shown, std::size_t At) const;
    void FindAnchor(TShownLine& Shown, std::size_t Run) const;
    std::size_t RepeatedRow(TShownLine& Shown, std::size_t Run, std::size_t Place) const;
    std::size_t WideWordAfter(std::string_view Bytes, std::size_t Place,
                              std::size_t& DependsTo) const;
    std::size_t SegmentFrom(TShownLine& Shown, std::size_t Segment) const;
    std::size_t SegmentTo(TShownLine& Shown, std::size_t Segment) const;
    std::size_t NextSegment(std::size_t Line, std::size_t Segment) const;
    std::size_t PreviousSegment(std::size_t Line, std::size_t Segment) const;
    std::size_t LastSegment(std::size_t Line) const;
    void CutSegment(TShownLine& Shown, std::size_t Run) const;
    void CutUpTo(TShownLine& Shown, std::size_t Segment) const;
    double BytesPerRow(TShownLine& Shown) const;
    double RunRows(TShownLine& Shown, std::size_t Run) const;
    std::size_t ClampSegment(std::size_t Line, std::size_t Segment) const;
    std::vector<std::size_t> RowStartsIn(const TShownLine& Shown, std::string_view Bytes,
                                         std::size_t From, std::size_t To) const;
    bool ReadsRightToLeft(std::size_t Line) const { return ShownEntry(Line).RightToLeft; }
    void Reflow(TShownLine& Shown, std::size_t RunIndex, std::size_t Segment, std::size_t EditEnd);
    void PatchRun(TShownLine& Shown, std::size_t RunIndex, std::size_t From, std::size_t Count,
                  std::size_t Inserted, std::size_t End);
    std::size_t SegmentOf(std::size_t Pos) const;
    std::size_t SegmentStart(std::size_t Line, std::size_t Segment) const;
    std::size_t SegmentEnd(std::size_t Line, std::size_t Segment) const;
    int SegmentColumn(std::size_t Pos) const; // within its segment, in UTF-16 units
    std::size_t SegmentPosition(std::size_t Line, std::size_t Segment, int Utf16) const;
    void TrimLayouts() const;
    void PatchLine(std::size_t Line, std::size_t From, std::size_t Count,
                   std::string_view Inserted);
    void MoveLines(std::size_t First, std::size_t Last, std::ptrdiff_t Added);
    void FindLongLines();
    void UpdateLongLines(std::size_t First, std::size_t Last, std::ptrdiff_t Added);
    std::size_t CountRows(std::size_t Line) const;
    std::size_t RowInLine(TRow Row) const;
    TRow RowFromLine(std::size_t Line, std::size_t Rows) const;
    std::size_t BarValue(TRow Top) const;
    std::size_t LongRows(TLongLine& Long) const;
    bool InRuns(std::size_t Line) const;
    std::size_t BarMaximum() const;
    TRow BarTop(std::size_t Value) const;
    void Invalidate();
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

    int RowCount(std::size_t Line, std::size_t Segment) const;
    qreal RowHeight(TRow Row) const;
    bool NextRow(TRow& Row) const;
    bool PreviousRow(TRow& Row) const;
    TRow RowOf(std::size_t Pos) const;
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
    mutable std::map<std::size_t, TShownLine> ShownLines;
    mutable std::size_t LayoutsHeld = 0;
    int LaidWidth = 0; // of the layouts held
    mutable std::uint64_t LaidOutUnits = 0;
    mutable std::optional<TRow> LastTopCache;
    mutable std::vector<TLongLine> LongLines; // in order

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
