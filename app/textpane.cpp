// The text pane as a widget: loading, editing, laying out and painting the lines in view,
// scrolling, moving the caret, the mouse, the context menu, the focus and the caret's blinking.
#include "textpane.h"

#include "paneaccessible.h"
#include "panekeys.h"
#include "panestrings.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int Margin = 4;
// A laid-out line is kept while the text does not change; this many at most.
constexpr std::size_t LinesKept = 512;

} // namespace

TTextPane::TTextPane(QWidget* Parent) : QAbstractScrollArea(Parent) {
    // The static makes the registration run once, with the first pane, however many are made.
    static const bool Registered = (InstallTextPaneAccessibility(), true);
    (void)Registered;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Lines wrap at the viewport's width, so there is nothing to scroll to sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    UpdateScrollBar();
}

TTextPane::~TTextPane() = default;

void TTextPane::Clear() {
    Load(TPaneBuffer());
}

void TTextPane::Load(std::string_view Bytes) {
    TPaneBuffer Loaded;
    Loaded.Load(Bytes);
    Load(std::move(Loaded));
}

void TTextPane::Load(TPaneBuffer Loaded) {
    // Called while Text, Caret and Anchor still are the old ones, as in Apply.
    KeepXSelection();
    Text = std::move(Loaded);
    Caret = Anchor = 0;
    TopLineIndex = 0;
    TopRow = 0;
    History.Clear();
    Preedit.clear();
    // The laid-out lines are of the old text and must go before UpdateScrollBar, which measures
    // rows through them.
    Invalidate();
    UpdateScrollBar();
    viewport()->update();
    emit TextChanged();
}

void TTextPane::SetSelection(std::size_t AnchorAt, std::size_t CaretAt) {
    if (!Preedit.isEmpty()) {
        // Offsets from the composition on move with the text that it becomes.
        const std::size_t At = Caret, Before = Text.Size();
        // The size before and after tells how far later offsets move: with the caret at 10 and 3
        // bytes added, 12 becomes 15 and 8 stays.
        CommitPreedit();
        const std::size_t Added = Text.Size() - Before;
        AnchorAt += AnchorAt >= At ? Added : 0;
        CaretAt += CaretAt >= At ? Added : 0;
    }
    // Up and down keep the column of the caret as it is now placed.
    WantedX = -1;
    // Set before MoveCaret, which leaves the anchor alone when told to keep it.
    Anchor = CharacterStart(AnchorAt);
    MoveCaret(CharacterStart(CaretAt), true);
}

// Pos, or the nearest offset before it where a character starts: never inside a character or
// between the CR and the LF of a line end, where an edit would break them.
std::size_t TTextPane::CharacterStart(std::size_t Pos) const {
    Pos = std::min(Pos, Text.Size());
    while (Pos > 0 && Pos < Text.Size() && IsContinuation(Text.At(Pos)))
        --Pos;
    // In "a\r\nb" offset 2 lies between the CR and the LF, and becomes 1.
    if (Pos > 0 && Pos < Text.Size() && Text.At(Pos - 1) == '\r' && Text.At(Pos) == '\n') --Pos;
    return Pos;
}

std::string TTextPane::SelectedBytes() const {
    const auto [First, Last] = std::minmax(Caret, Anchor);
    return Text.Text(First, Last - First);
}

// Editing

void TTextPane::Insert(std::string_view Bytes) {
    // First and Last are references to Caret and Anchor themselves; Edit takes them by value, so
    // that moving the caret later does not change the range.
    const auto [First, Last] = std::minmax(Caret, Anchor);
    Edit(First, Last - First, Bytes, TEditKind::Other);
}

void TTextPane::DeleteSelection() {
    if (HasSelection()) Insert({});
}

void TTextPane::Edit(std::size_t Pos, std::size_t Count, std::string_view Inserted,
                     TEditKind Kind) {
    if (Count == 0 && Inserted.empty()) return;
    // Recorded before Apply, while the bytes to be removed are still in Text and the caret and
    // anchor are where undoing must put them back.
    History.Record(Pos, Text.Text(Pos, Count), Inserted, Caret, Anchor, Kind);
    Apply(Pos, Count, Inserted);
}

// The one way the text changes for Edit, Undo and Redo. It records nothing in the history, or an
// undo would itself become an edit to undo.
void TTextPane::Apply(std::size_t Pos, std::size_t Count, std::string_view Inserted) {
    KeepXSelection();
    std::optional<TReaderEdit> Told;
    // Made before the text is replaced, as it is given the old text and the range that goes; Tell
    // follows once the new text is in place.
    if (QAccessible::isActive()) Told.emplace(Text, Pos, Count);
    Text.Replace(Pos, Count, Inserted);
    if (Told) Told->Tell(this, Inserted.size());
    // The caret ends after what was inserted: 3 bytes put in at 5 leave it at 8.
    Caret = Anchor = Pos + Inserted.size();
    WantedX = -1;
    // Has to come before the scroll bar and the caret are brought up to date, as both lay out
    // lines and would find the old ones.
    Invalidate();
    UpdateScrollBar();
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
    emit TextChanged();
}

void TTextPane::Undo() {
    const TEdit* Step = History.Undo();
    if (!Step) return;
    // The edit backwards: where "abc" at 5 was replaced by "x", one byte at 5 goes and "abc"
    // returns.
    Apply(Step->Pos, Step->Inserted.size(), Step->Removed);
    // Apply has put the caret after the restored bytes and dropped the selection; both go back to
    // what they were before the edit, and the view has to follow once more.
    Caret = Step->CaretBefore;
    Anchor = Step->AnchorBefore;
    EnsureCaretVisible();
}

void TTextPane::Redo() {
    const TEdit* Step = History.Redo();
    // The caret stays where Apply puts it, after the inserted bytes, as it was once the edit was
    // first made.
    if (Step) Apply(Step->Pos, Step->Removed.size(), Step->Inserted);
}

void TTextPane::SelectAll() {
    // Comes first, so that the size taken below includes the text of the composition.
    CommitPreedit();
    Anchor = 0;
    MoveCaret(Text.Size(), true);
    SetXSelection();
}

// What is enabled is decided once, as the menu is made, so a new menu is needed each time it is
// shown. The pane is its parent, and contextMenuEvent has it deleted when it closes.
QMenu* TTextPane::CreateContextMenu() {
    auto* Menu = new QMenu(this);
    const auto Add = [&](const QString& Caption, const char* Name, const QKeySequence& Keys,
                         bool Enabled, auto Act) {
        QAction* Action = Menu->addAction(Caption, this, [this, Act] { (this->*Act)(); });
        Action->setObjectName(QString::fromLatin1(Name));
        Action->setShortcut(Keys);
        Action->setEnabled(Enabled);
    };
    // The clipboard may have no data at all, so the pointer is tested before it is asked for text.
    const bool Clipboard = QGuiApplication::clipboard()->mimeData() &&
                           QGuiApplication::clipboard()->mimeData()->hasText();
    Add(tr("&Undo"), "edit-undo", QKeySequence::Undo, CanUndo(), &TTextPane::Undo);
    Add(tr("&Redo"), "edit-redo", QKeySequence::Redo, CanRedo(), &TTextPane::Redo);
    Menu->addSeparator();
    Add(tr("Cu&t"), "edit-cut", QKeySequence::Cut, HasSelection(), &TTextPane::Cut);
    Add(tr("&Copy"), "edit-copy", QKeySequence::Copy, HasSelection(), &TTextPane::Copy);
    Add(tr("&Paste"), "edit-paste", QKeySequence::Paste, Clipboard, &TTextPane::Paste);
    Add(tr("Delete"), "edit-delete", QKeySequence(), HasSelection(), &TTextPane::DeleteSelection);
    Menu->addSeparator();
    Add(tr("Select All"), "select-all", QKeySequence::SelectAll, !Text.Empty(),
        &TTextPane::SelectAll);
    return Menu;
}

// Layout

int TTextPane::LayoutWidth() const {
    // At least 1, so that lines can be laid out while the viewport is narrower than its two
    // margins.
    return std::max(1, viewport()->width() - 2 * Margin);
}

int TTextPane::AreaHeight() const {
    return std::max(1, viewport()->height() - 2 * Margin);
}

// Needed after each change of the text, the width or the font: the kept layouts and the last top
// row depend on all three.
void TTextPane::Invalidate() {
    ShownLines.clear();
    LastTopCache.reset();
}

// Lays out a line on first use and keeps it. The reference holds until Invalidate or until a call
// for another line empties a full cache, so callers finish with one line before they ask for the
// next.
const TTextPane::TShownLine& TTextPane::ShownLine(std::size_t Line) const {
    if (const auto Found = ShownLines.find(Line); Found != ShownLines.end()) return Found->second;
    // A full cache is emptied as a whole; the lines in view are simply laid out again as they are
    // asked for.
    if (ShownLines.size() >= LinesKept) ShownLines.clear();
    TShownLine& Entry = ShownLines[Line];
    const std::size_t Start = Text.LineStart(Line);
    // Filled in before the composition is placed below, since Column reads these bytes through the
    // same entry.
    Entry.Bytes = Text.Text(Start, Text.LineEnd(Line) - Start);
    Entry.Layout = std::make_unique<QTextLayout>(DisplayText(Entry.Bytes), font());
    QTextOption Option;
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Entry.Layout->setTextOption(Option);
    Entry.Layout->setCacheEnabled(true);
    // The composition is shown at the caret but is not part of Text or of Bytes.
    if (!Preedit.isEmpty() && Line == Text.LineOf(Caret)) {
        // This calls ShownLine again for the same line, which now finds the entry and returns it
        // half made; only its bytes are used.
        const int At = Column(Caret);
        Entry.Layout->setPreeditArea(At, Preedit);
        QList<QTextLayout::FormatRange> Formats = PreeditFormats;
        // The formats count from the start of the composition, the layout from the start of the
        // line: with the caret at column 7, a range at 2 moves to 9.
        for (QTextLayout::FormatRange& Range : Formats)
            Range.start += At;
        Entry.Layout->setFormats(Formats);
    }
    Entry.Layout->beginLayout();
    qreal Y = 0;
    // Even an empty line gets one row, on which the callers that take the last row as the count
    // less 1 rely.
    for (QTextLine Row = Entry.Layout->createLine(); Row.isValid();
         Row = Entry.Layout->createLine()) {
        Row.setLineWidth(LayoutWidth());
        // Rows are stacked from 0 within the line: with rows 17 high they lie at 0, 17 and 34.
        Row.setPosition({0, Y});
        Y += Row.height();
    }
    Entry.Layout->endLayout();
    return Entry;
}

// Counts in UTF-16 units, as the layout does, from the start of the line that holds Pos. In a line
// "aé" the offset 3 bytes in is column 2.
int TTextPane::Column(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos);
    const std::string& Bytes = ShownLine(Line).Bytes;
    return Utf16Length(std::string_view(Bytes).substr(0, Pos - Text.LineStart(Line)));
}

// The way back from Column. A column past the end gives the line's end, and one inside a surrogate
// pair gives the offset after that character.
std::size_t TTextPane::ByteOffset(std::size_t Line, int Utf16) const {
    const std::string& Bytes = ShownLine(Line).Bytes;
    std::size_t At = 0;
    for (int Units = 0; At < Bytes.size() && Units < Utf16;) {
        // A lead byte from F0 on starts a character of four bytes and two units: in "a😀b" column 3
        // is reached at byte 5.
        Units += static_cast<unsigned char>(Bytes[At]) >= 0xF0 ? 2 : 1;
        ++At;
        while (At < Bytes.size() && IsContinuation(Bytes[At]))
            ++At;
    }
    return Text.LineStart(Line) + At;
}

int TTextPane::RowCount(std::size_t Line) const {
    return ShownLine(Line).Layout->lineCount();
}

qreal TTextPane::RowHeight(TRow Row) const {
    return ShownLine(Row.Line).Layout->lineAt(Row.Row).height();
}

// Steps on to the next visual row, across line ends; on the last row it returns false and leaves
// Row as it was, which the loops that use it rely on.
bool TTextPane::NextRow(TRow& Row) const {
    if (Row.Row + 1 < RowCount(Row.Line)) {
        ++Row.Row;
    } else if (Row.Line + 1 < Text.LineCount()) {
        ++Row.Line;
        Row.Row = 0;
    } else {
        return false;
    }
    return true;
}

bool TTextPane::PreviousRow(TRow& Row) const {
    if (Row.Row > 0) {
        --Row.Row;
    } else if (Row.Line > 0) {
        --Row.Line;
        // Moving up into a wrapped line enters it at its last row, not its first.
        Row.Row = RowCount(Row.Line) - 1;
    } else {
        return false;
    }
    return true;
}

TTextPane::TRow TTextPane::RowOf(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos);
    const QTextLine VisualRow = ShownLine(Line).Layout->lineForTextPosition(Column(Pos));
    // Where the layout has no row for the column, the line's last row stands in.
    return {Line, VisualRow.isValid() ? VisualRow.lineNumber() : RowCount(Line) - 1};
}

// The top row that shows the last row at the bottom: the view scrolls no further.
TTextPane::TRow TTextPane::LastTop() const {
    if (LastTopCache) return *LastTopCache;
    // Goes up from the very last row while the rows fit: in a height of 100 with rows of 30, three
    // fit and the fourth would make 120. A last row taller than the view is still the top.
    TRow Top{Text.LineCount() - 1, RowCount(Text.LineCount() - 1) - 1};
    qreal Used = RowHeight(Top);
    for (TRow Row = Top; PreviousRow(Row);) {
        Used += RowHeight(Row);
        if (Used > AreaHeight()) break;
        Top = Row;
    }
    LastTopCache = Top;
    return Top;
}

// All scrolling ends here: Top may lie past the end and is brought back to the last top row, so
// callers need not check it.
void TTextPane::SetTop(TRow Top) {
    Top = std::min(Top, LastTop());
    TopLineIndex = Top.Line;
    TopRow = Top.Row;
    // The bar's maximum stands for the last top row when that is inside a wrapped line.
    const std::size_t Value = TopLineIndex + (TopRow > 0 && Top == LastTop() ? 1 : 0);
    // Setting the value calls scrollContentsBy, which would put the top back to the first row of
    // its line; the flag makes it return at once.
    SettingScrollBar = true;
    verticalScrollBar()->setValue(static_cast<int>(std::min<std::size_t>(Value, INT_MAX)));
    SettingScrollBar = false;
    viewport()->update();
}

void TTextPane::ScrollRows(int Rows) {
    TRow Top{TopLineIndex, TopRow};
    // Stops at the last top row going down and at the first row of the text going up, whatever is
    // left of Rows.
    for (; Rows > 0 && Top < LastTop() && NextRow(Top); --Rows) {
    }
    for (; Rows < 0 && PreviousRow(Top); ++Rows) {
    }
    SetTop(Top);
}

void TTextPane::scrollContentsBy(int, int) {
    if (SettingScrollBar) return;
    // The scroll bar counts lines of text, as a plain text editor's does.
    SetTop({static_cast<std::size_t>(verticalScrollBar()->value()), 0});
}

void TTextPane::UpdateScrollBar() {
    const TRow Last = LastTop();
    const std::size_t Maximum = Last.Line + (Last.Row > 0 ? 1 : 0);
    // A smaller range can change the bar's value, which would scroll the view before the top is
    // set below.
    SettingScrollBar = true;
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<std::size_t>(Maximum, INT_MAX)));
    verticalScrollBar()->setPageStep(PageRows());
    SettingScrollBar = false;
    // The top row stays if its line still has it. A wider view can wrap a line into fewer rows,
    // and then the last one is taken.
    SetTop({TopLineIndex,
            std::min(TopRow, RowCount(std::min(TopLineIndex, Text.LineCount() - 1)) - 1)});
}

// An estimate from the font's line spacing, without laying out any line: a height of 100 and a
// spacing of 17 give 5.
int TTextPane::PageRows() const {
    return std::max(1, AreaHeight() / std::max(1, fontMetrics().lineSpacing()));
}

// Scrolls as little as it can: not at all if the caret's row is in view, else to make it the top
// row when it lies above, or the bottom row when it lies below.
void TTextPane::EnsureCaretVisible() {
    const TRow Target = RowOf(Caret);
    TRow Row{std::min(TopLineIndex, Text.LineCount() - 1), TopRow};
    if (Target < Row) return SetTop(Target);
    // In view when it is reached from the top within the viewport's height.
    qreal Used = RowHeight(Row);
    // Only rows that fit the height, and the first that does not, are looked at, so a caret far
    // below costs no walk through all the lines between.
    while (Used <= AreaHeight()) {
        if (Row == Target) return;
        if (!NextRow(Row)) break;
        Used += RowHeight(Row);
    }
    // Otherwise it becomes the bottom row.
    TRow Top = Target;
    // Goes up from the caret's row as LastTop does from the last one, to find the top that leaves
    // it at the bottom.
    Used = RowHeight(Target);
    for (TRow Above = Target; PreviousRow(Above);) {
        Used += RowHeight(Above);
        if (Used > AreaHeight()) break;
        Top = Above;
    }
    SetTop(Top);
}

// In the viewport's coordinates; empty when the row lies above the top row or starts below the
// viewport.
QRect TTextPane::CursorRect(std::size_t Pos) const {
    const TRow Target = RowOf(Pos);
    TRow Row{TopLineIndex, TopRow};
    if (Target < Row) return {};
    qreal Y = Margin;
    // Adds up the rows of the lines before the caret's; the loop ends on the first row of that
    // line, or on the top row if it is in that line already.
    while (Row.Line < Target.Line) {
        Y += RowHeight(Row);
        if (Y > viewport()->height() || !NextRow(Row)) return {};
    }
    const QTextLayout& Layout = *ShownLine(Target.Line).Layout;
    const QTextLine VisualRow = Layout.lineAt(Target.Row);
    // The rest is a distance within one layout: from a top row at 17 to a target row at 51 it adds
    // 34.
    Y += VisualRow.y() - Layout.lineAt(Row.Row).y();
    if (Y > viewport()->height()) return {};
    int Col = Column(Pos);
    // While composing, the caret is drawn inside the composition and not at its start.
    if (Pos == Caret && !Preedit.isEmpty()) Col += PreeditCursor;
    const qreal X = Margin + VisualRow.cursorToX(Col);
    return QRectF(X, Y, 1, VisualRow.height()).toAlignedRect();
}

std::size_t TTextPane::PositionAt(QPoint Point) const {
    TRow Row{TopLineIndex, TopRow};
    // Where the first row of the top line would lie, above the viewport when the line is scrolled
    // into: with the top row at 34 and a margin of 4 it is -30.
    qreal Y = Margin - ShownLine(Row.Line).Layout->lineAt(Row.Row).y();
    for (std::size_t Line = TopLineIndex;; ++Line) {
        const QTextLayout& Layout = *ShownLine(Line).Layout;
        const QTextLine Last = Layout.lineAt(Layout.lineCount() - 1);
        const qreal Height = Last.y() + Last.height();
        // A point below all the text is taken as in the last line and, by the same kind of test
        // below, in its last row.
        if (Point.y() < Y + Height || Line + 1 == Text.LineCount()) {
            for (int I = 0; I < Layout.lineCount(); ++I) {
                const QTextLine VisualRow = Layout.lineAt(I);
                if (Point.y() < Y + VisualRow.y() + VisualRow.height() ||
                    I + 1 == Layout.lineCount())
                    return ByteOffset(Line, VisualRow.xToCursor(Point.x() - Margin));
            }
        }
        Y += Height;
    }
}

void TTextPane::paintEvent(QPaintEvent*) {
    QPainter Painter(viewport());
    // The rows above the top one, of a wrapped line, stay out of the margin.
    Painter.setClipRect(viewport()->rect().adjusted(0, Margin, 0, 0));
    Painter.setPen(palette().text().color());
    const auto [First, Last] = std::minmax(Caret, Anchor);
    const std::size_t CaretLine = Text.LineOf(Caret);
    // A pane without the focus shows its selection in the inactive colours.
    const QPalette::ColorGroup Group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat Selected;
    Selected.setBackground(palette().brush(Group, QPalette::Highlight));
    Selected.setForeground(palette().brush(Group, QPalette::HighlightedText));
    // Starts above the margin when the top line is scrolled into, as in PositionAt; the clip hides
    // the rows before the top one.
    qreal Y = Margin - ShownLine(TopLineIndex).Layout->lineAt(TopRow).y();
    for (std::size_t Line = TopLineIndex; Line < Text.LineCount() && Y < viewport()->height();
         ++Line) {
        const QTextLayout& Layout = *ShownLine(Line).Layout;
        const std::size_t Start = Text.LineStart(Line), End = Text.LineEnd(Line);
        QList<QTextLayout::FormatRange> Selections;
        // Offsets are cut to this line: for a line from 10 to 14 and a selection from 12 to 16 the
        // columns are 2 to 4, and as 16 is past 14 the line end is shown selected too.
        if (First < Last && First <= End && Last >= Start) {
            const int From = Column(std::max(First, Start));
            const int To = Column(std::min(Last, End));
            Selections.append({From, To - From, Selected});
            if (Last > End) { // the line end is selected too: shown to the right edge
                // An empty range at the line's end, which the layout draws as a fill over the rest
                // of the row.
                QTextCharFormat Rest = Selected;
                Rest.setProperty(QTextFormat::FullWidthSelection, true);
                Selections.append({Utf16Length(ShownLine(Line).Bytes), 0, Rest});
            }
        }
        const QPointF Origin(Margin, Y);
        Layout.draw(&Painter, Origin, Selections);
        if (CaretShown && Line == CaretLine)
            Layout.drawCursor(&Painter, Origin,
                              Column(Caret) + (Preedit.isEmpty() ? 0 : PreeditCursor));
        const QTextLine LastRow = Layout.lineAt(Layout.lineCount() - 1);
        Y += LastRow.y() + LastRow.height();
    }
}

// Another width wraps the lines elsewhere, so the layouts go before the scroll bar is worked out
// from them.
void TTextPane::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    Invalidate();
    UpdateScrollBar();
}

// Caret moves

void TTextPane::MoveCaret(std::size_t Pos, bool KeepAnchor) {
    Caret = std::min(Pos, Text.Size());
    if (!KeepAnchor) Anchor = Caret;
    // Typing after a move begins a new undo step, even where it would continue the last one.
    History.Break();
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent Moved(this, AccessibleOffset(Caret));
        QAccessible::updateAccessibility(&Moved);
    }
}

std::size_t TTextPane::NextPosition(std::size_t Pos, QTextLayout::CursorMode Mode) const {
    const std::size_t Line = Text.LineOf(Pos);
    // From the end of a line the step goes over the CR and the LF at once: with a line ending at 3
    // and the next starting at 5, 3 becomes 5. At the end of the text Pos stays.
    if (Pos >= Text.LineEnd(Line))
        return Line + 1 < Text.LineCount() ? Text.LineStart(Line + 1) : Pos;
    return ByteOffset(Line, ShownLine(Line).Layout->nextCursorPosition(Column(Pos), Mode));
}

std::size_t TTextPane::PreviousPosition(std::size_t Pos, QTextLayout::CursorMode Mode) const {
    const std::size_t Line = Text.LineOf(Pos);
    // The same backwards: 5 becomes 3, and the start of the text stays.
    if (Pos <= Text.LineStart(Line)) return Line > 0 ? Text.LineEnd(Line - 1) : Pos;
    return ByteOffset(Line, ShownLine(Line).Layout->previousCursorPosition(Column(Pos), Mode));
}

// The start or end of the visual row that shows Pos.
std::size_t TTextPane::RowEdge(std::size_t Pos, bool Start) const {
    const TRow Row = RowOf(Pos);
    const QTextLayout& Layout = *ShownLine(Row.Line).Layout;
    const QTextLine VisualRow = Layout.lineAt(Row.Row);
    int Col = VisualRow.textStart();
    if (!Start) {
        // For a first row "one two " this is column 8, where the next row starts; the space before
        // it is left out, which gives 7.
        Col += VisualRow.textLength();
        // A wrapped row ends before the space it was broken at, or its end would be the next
        // row's start.
        if (Row.Row + 1 < Layout.lineCount() && Col > VisualRow.textStart() &&
            Layout.text().at(Col - 1).isSpace())
            --Col;
    }
    return ByteOffset(Row.Line, Col);
}

// Rows visual rows down (up when negative), at the column that up and down keep.
std::size_t TTextPane::VerticalPosition(std::size_t Pos, int Rows) {
    TRow Row = RowOf(Pos);
    // Measured only at the first step of a run of ups and downs and kept until something sets it
    // below 0, so that passing a short row does not pull the caret to the left for good.
    if (WantedX < 0) WantedX = ShownLine(Row.Line).Layout->lineAt(Row.Row).cursorToX(Column(Pos));
    for (; Rows > 0 && NextRow(Row); --Rows) {
    }
    for (; Rows < 0 && PreviousRow(Row); ++Rows) {
    }
    return ByteOffset(Row.Line, ShownLine(Row.Line).Layout->lineAt(Row.Row).xToCursor(WantedX));
}

// The word around Pos within its line, as the offsets of its start and end.
std::pair<std::size_t, std::size_t> TTextPane::WordAt(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos);
    const QString Shown = ShownLine(Line).Layout->text();
    // Columns outside the line are in no word, which ends the loops below at both ends of it.
    // Surrogates count as part of a word, so a pair is not split.
    const auto IsWord = [&](int I) {
        return I >= 0 && I < Shown.size() &&
               (Shown[I].isLetterOrNumber() || Shown[I] == u'_' || Shown[I].isSurrogate());
    };
    int From = Column(Pos);
    // Just after a word still counts as in it: in "foo bar" column 3 is the space, so 2 is taken
    // and the word is 0 to 3.
    if (!IsWord(From) && IsWord(From - 1)) --From;
    if (!IsWord(From)) // not in a word: the one character there
        return {Pos, From < Shown.size() ? NextPosition(Pos, QTextLayout::SkipCharacters) : Pos};
    int To = From;
    while (IsWord(From - 1))
        --From;
    while (IsWord(To))
        ++To;
    return {ByteOffset(Line, From), ByteOffset(Line, To)};
}

bool TTextPane::event(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::ShortcutOverride:
        // Accepting this event makes Qt send the key to the pane as a key press instead of running
        // a shortcut.
        if (IsPaneShortcut(static_cast<QKeyEvent*>(Event))) Event->accept();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // Row heights and wrapping depend on the font and the style.
        Invalidate();
        UpdateScrollBar();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::event(Event);
}

// Mouse

void TTextPane::mousePressEvent(QMouseEvent* Event) {
    // Done before the point is looked up, since the composition's text moves the offsets after it.
    CommitPreedit();
    const std::size_t Pos = PositionAt(Event->position().toPoint());
    WantedX = -1;
    if (Event->button() == Qt::LeftButton) {
        Selecting = true;
        SelectingWords = false;
        // With Shift the anchor stays, so the click extends the selection.
        MoveCaret(Pos, Event->modifiers() & Qt::ShiftModifier);
    } else if (Event->button() == Qt::MiddleButton &&
               QGuiApplication::clipboard()->supportsSelection()) {
        // The caret goes to the point first, with no selection left, so that the paste lands there
        // and replaces nothing.
        MoveCaret(Pos, false);
        PasteFrom(QClipboard::Selection);
    }
}

void TTextPane::mouseMoveEvent(QMouseEvent* Event) {
    if (!Selecting || !(Event->buttons() & Qt::LeftButton)) return;
    const QPoint Point = Event->position().toPoint();
    // Outside the viewport each move of the mouse scrolls one row, and the position is then looked
    // up in the scrolled view.
    if (Point.y() < 0) ScrollRows(-1);
    if (Point.y() > viewport()->height()) ScrollRows(1);
    const std::size_t Pos = PositionAt(Point);
    if (!SelectingWords) return MoveCaret(Pos, true);
    // After a double click the selection grows by whole words.
    const auto [From, To] = WordAt(Pos);
    // The word first clicked stays selected on either side: with it at 4 to 7, a move into a word
    // at 0 to 3 gives anchor 7 and caret 0, while one into a word at 8 to 11 gives 4 and 11.
    if (Pos < WordAnchor.first) {
        Anchor = WordAnchor.second;
        MoveCaret(From, true);
    } else {
        Anchor = WordAnchor.first;
        MoveCaret(std::max(To, WordAnchor.second), true);
    }
}

void TTextPane::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !Selecting) return;
    Selecting = false;
    // Set when the drag ends, not at each move.
    SetXSelection();
}

void TTextPane::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    CommitPreedit();
    WordAnchor = WordAt(PositionAt(Event->position().toPoint()));
    Anchor = WordAnchor.first;
    MoveCaret(WordAnchor.second, true);
    // The button is still down, so a drag from here grows by words from WordAnchor until the
    // release.
    Selecting = SelectingWords = true;
    SetXSelection();
}

void TTextPane::wheelEvent(QWheelEvent* Event) {
    // Small turns add up until they make a notch of 120: three of 40 scroll once. The rest is
    // carried over with its sign, so -150 scrolls one notch and leaves -30.
    WheelTurn += Event->angleDelta().y();
    const int Notches = WheelTurn / QWheelEvent::DefaultDeltasPerStep;
    WheelTurn -= Notches * QWheelEvent::DefaultDeltasPerStep;
    // A positive angle means towards the start of the text, where ScrollRows takes negative rows.
    if (Notches != 0) ScrollRows(-Notches * QApplication::wheelScrollLines());
    Event->accept();
}

void TTextPane::contextMenuEvent(QContextMenuEvent* Event) {
    QMenu* Menu = CreateContextMenu();
    // popup returns while the menu is still open, so the menu has to delete itself.
    Menu->setAttribute(Qt::WA_DeleteOnClose);
    Menu->popup(Event->globalPos());
}

// Focus and the caret's blinking

void TTextPane::RestartBlink() {
    // Shown at once, so that the caret does not vanish while it moves or text is typed.
    CaretShown = hasFocus();
    // The flash time is a whole cycle of on and off, so each half gets one timer period: 1000
    // gives 500. With 0 or less the timer stops and the caret stays shown.
    const int Period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (CaretShown && Period > 0)
        Blink.start(Period, this);
    else
        Blink.stop();
}

void TTextPane::focusInEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusInEvent(Event);
    RestartBlink();
    viewport()->update();
}

void TTextPane::focusOutEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusOutEvent(Event);
    Blink.stop();
    CaretShown = false;
    // Repaints the selection too, which takes the inactive colours.
    viewport()->update();
}

void TTextPane::timerEvent(QTimerEvent* Event) {
    // Timers that are not the caret's belong to the base class.
    if (Event->timerId() != Blink.timerId()) return QAbstractScrollArea::timerEvent(Event);
    CaretShown = !CaretShown;
    viewport()->update();
}
