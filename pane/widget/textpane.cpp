// The text pane as a widget: loading, editing, painting the lines in view as its TPaneLayout lays
// them out, scrolling, moving the caret, the mouse, the context menu, the focus and the caret's
// blinking.
#include "textpane.h"

#include "panereadertext.h"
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
// A drag held past the top or the bottom of a view Height pixels high scrolls a row at a time,
// faster the further it is past the edge, as in Qt's own panes: every 100 ms up to 7 pixels past
// it, every 1 ms from 70 on. 0 inside the view.
int AutoScrollPeriod(int Y, int Height) {
    const int PastEdge = std::max(-Y, Y - Height);
    if (PastEdge <= 0) return 0;
    const int Past = std::max(PastEdge, 7);
    return std::max(4900 / (Past * Past), 1);
}

// A character that a word goes on over, and that no word move stops inside a run of. As in Qt's
// own panes, a word move stops at white space and at ASCII punctuation only: the letters, digits
// and underscore of ASCII, and every character past ASCII but white space (ideographs, Thai and
// the punctuation of other scripts too).
bool InWord(char32_t Point) {
    if (Point < 0x80)
        return (Point >= '0' && Point <= '9') || ((Point | 0x20) >= 'a' && (Point | 0x20) <= 'z') ||
               Point == '_';
    return !QChar::isSpace(Point);
}

} // namespace

TTextPane::TTextPane(QWidget* Parent) : QAbstractScrollArea(Parent) {
    static const bool Registered = (InstallTextPaneAccessibility(), true);
    (void)Registered;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &TTextPane::ScrollBarAction);
    Layouts.SetFont(font());
    Layouts.SetWidth(LayoutWidth());
    UpdateScrollBar();
}

// The X selection outlives the pane: it keeps its own copy of the selected text.
TTextPane::~TTextPane() {
    OwnXSelection();
}

void TTextPane::Clear() {
    Load(TPaneBuffer());
}

void TTextPane::Load(std::string_view Bytes) {
    TPaneBuffer Loaded;
    Loaded.Load(Bytes);
    Load(std::move(Loaded));
}

TPaneBuilder TTextPane::Builder(std::size_t Lines) {
    return {Lines, TPaneLayout::MaxSegment};
}

void TTextPane::Load(TPaneBuffer Loaded) {
    OwnXSelection();
    ++Edits;
    Text = std::move(Loaded);
    Caret = Anchor = 0;
    TopLineIndex = 0;
    TopSegment = 0;
    TopRow = 0;
    History.Clear();
    Preedit.clear();
    PlacePreedit();
    Invalidate();
    Layouts.FindLongLines();
    UpdateScrollBar();
    viewport()->update();
    emit TextChanged();
}

void TTextPane::SetSelection(std::size_t AnchorAt, std::size_t CaretAt) {
    if (!Preedit.isEmpty()) {
        // Offsets from the composition on move with the text that it becomes.
        const std::size_t At = Caret, Before = Text.Size();
        CommitPreedit();
        const std::size_t Added = Text.Size() - Before;
        AnchorAt += AnchorAt >= At ? Added : 0;
        CaretAt += CaretAt >= At ? Added : 0;
    }
    // Up and down keep the column of the caret as it is now placed.
    WantedX = -1;
    Anchor = CharacterStart(AnchorAt);
    MoveCaret(CharacterStart(CaretAt), true);
}

// Pos, or the nearest offset before it where a character starts: never inside a character or
// between the CR and the LF of a line end, where an edit would break them.
std::size_t TTextPane::CharacterStart(std::size_t Pos) const {
    Pos = std::min(Pos, Text.Size());
    while (Pos > 0 && Pos < Text.Size() && IsContinuation(Text.At(Pos)))
        --Pos;
    if (Pos > 0 && Pos < Text.Size() && Text.At(Pos - 1) == '\r' && Text.At(Pos) == '\n') --Pos;
    return Pos;
}

std::string TTextPane::SelectedBytes() const {
    const auto [First, Last] = std::minmax(Caret, Anchor);
    return Text.Text(First, Last - First);
}

// Editing

void TTextPane::Insert(std::string_view Bytes) {
    const auto [First, Last] = std::minmax(Caret, Anchor);
    Edit(First, Last - First, Bytes, TEditKind::Other);
}

void TTextPane::DeleteSelection() {
    if (HasSelection()) Insert({});
}

void TTextPane::Edit(std::size_t Pos, std::size_t Count, std::string_view Inserted,
                     TEditKind Kind) {
    if (Count == 0 && Inserted.empty()) return;
    TSpans Kept(Text.Keep(Inserted));
    History.Record(Pos, Text.Spans(Pos, Count), Kept, Kind);
    Apply(Pos, Count, Kept);
}

void TTextPane::Apply(std::size_t Pos, std::size_t Count, const TSpans& Inserted) {
    KeepXSelection();
    ++Edits;
    Layouts.TrimLayouts(TopLineIndex, Caret);
    const TPaneLayout::TEditPlace Place =
        Layouts.BeforeEdit(Pos, Count, Inserted.Parts().size() <= 1,
                           Inserted.Empty() ? std::string_view() : Inserted.Parts().front());
    std::optional<TReaderEdit> Told;
    if (QAccessible::isActive()) Told.emplace(Text, Pos, Count);
    Text.Replace(Pos, Count, Inserted);
    if (Told) Told->Tell(this, Text, Inserted.Size());
    Caret = Anchor = Pos + Inserted.Size();
    PlacePreedit();
    WantedX = -1;
    Layouts.AfterEdit(Place);
    LastTopCache.reset();
    UpdateScrollBar();
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
    TellReaders();
    emit TextChanged();
}

void TTextPane::Undo() {
    // As in Qt's own panes, the caret ends up after what comes back, with nothing selected.
    const TEdit* Step = History.Undo();
    if (Step) Apply(Step->Pos, Step->Inserted.Size(), Step->Removed);
}

void TTextPane::Redo() {
    const TEdit* Step = History.Redo();
    if (Step) Apply(Step->Pos, Step->Removed.Size(), Step->Inserted);
}

void TTextPane::SelectAll() {
    CommitPreedit();
    Anchor = 0;
    MoveCaret(Text.Size(), true);
    SetXSelection();
}

QMenu* TTextPane::CreateContextMenu() {
    auto* Menu = new QMenu(this);
    const auto Add = [&](const QString& Caption, const char* Name, const QKeySequence& Keys,
                         bool Enabled, auto Act) {
        QAction* Action = Menu->addAction(Caption, this, [this, Act] { (this->*Act)(); });
        Action->setObjectName(QString::fromLatin1(Name));
        Action->setShortcut(Keys);
        Action->setEnabled(Enabled);
    };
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
    return std::max(1, viewport()->width() - 2 * Margin);
}

int TTextPane::AreaHeight() const {
    return std::max(1, viewport()->height() - 2 * Margin);
}

void TTextPane::Invalidate() {
    Layouts.Invalidate();
    LastTopCache.reset();
}

// The layout shows the composition where the caret is: told each time either changes.
void TTextPane::PlacePreedit() {
    Layouts.SetPreedit(Caret, Preedit, PreeditFormats);
}

void TTextPane::RelayCaretSegment() {
    LastTopCache.reset();
    Layouts.RelayPreeditSegment();
}

int TTextPane::Column(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos);
    const std::string& Bytes = Layouts.LineBytes(Line);
    return Utf16Length(std::string_view(Bytes).substr(0, Pos - Text.LineStart(Line)));
}

std::size_t TTextPane::ByteOffset(std::size_t Line, int Utf16) const {
    const std::string& Bytes = Layouts.LineBytes(Line);
    std::size_t At = 0;
    for (int Units = 0; At < Bytes.size() && Units < Utf16;) {
        Units += static_cast<unsigned char>(Bytes[At]) >= 0xF0 ? 2 : 1;
        ++At;
        while (At < Bytes.size() && IsContinuation(Bytes[At]))
            ++At;
    }
    return Text.LineStart(Line) + At;
}

int TTextPane::TopLineRow() const {
    return static_cast<int>(Layouts.RowInLine({TopLineIndex, TopSegment, TopRow}));
}

// The top row that shows the last row at the bottom: the view scrolls no further.
TTextPane::TRow TTextPane::LastTop() const {
    if (LastTopCache) return *LastTopCache;
    const std::size_t Line = Text.LineCount() - 1, Segment = Layouts.LastSegment(Line);
    TRow Top{Line, Segment, Layouts.RowCount(Line, Segment) - 1};
    qreal Used = Layouts.RowHeight(Top);
    for (TRow Row = Top; Layouts.PreviousRow(Row);) {
        Used += Layouts.RowHeight(Row);
        if (Used > AreaHeight()) break;
        Top = Row;
    }
    LastTopCache = Top;
    return Top;
}

void TTextPane::SetTop(TRow Top) {
    // A row kept over an edit may name a segment that is gone.
    Top.Line = std::min(Top.Line, Text.LineCount() - 1);
    Top.Segment = Layouts.ClampSegment(Top.Line, Top.Segment);
    Top.Row = std::min(Top.Row, Layouts.RowCount(Top.Line, Top.Segment) - 1);
    Top = std::min(Top, LastTop());
    TopLineIndex = Top.Line;
    TopSegment = Top.Segment;
    TopRow = Top.Row;
    const std::size_t Value =
        Top == LastTop() ? Layouts.BarMaximum(LastTop()) : Layouts.BarValue(Top);
    // The range changes with the rows of long lines as they are counted.
    SettingScrollBar = true;
    verticalScrollBar()->setMaximum(
        static_cast<int>(std::min<std::size_t>(Layouts.BarMaximum(LastTop()), INT_MAX)));
    // A dragged slider stays under the mouse, where the rows of a long line are guessed.
    if (!verticalScrollBar()->isSliderDown())
        verticalScrollBar()->setValue(static_cast<int>(std::min<std::size_t>(Value, INT_MAX)));
    SettingScrollBar = false;
    viewport()->update();
}

void TTextPane::ScrollRows(int Rows) {
    TRow Top{TopLineIndex, TopSegment, TopRow};
    for (; Rows > 0 && Top < LastTop() && Layouts.NextRow(Top); --Rows) {
    }
    for (; Rows < 0 && Layouts.PreviousRow(Top); ++Rows) {
    }
    SetTop(Top);
}

void TTextPane::scrollContentsBy(int, int) {
    if (SettingScrollBar) return;
    SetTop(Layouts.BarTop(static_cast<std::size_t>(verticalScrollBar()->value()), LastTop()));
}

// An arrow of the bar scrolls a row, in a wrapped line too, as a plain text editor's does.
void TTextPane::ScrollBarAction(int Action) {
    if (Action != QAbstractSlider::SliderSingleStepAdd &&
        Action != QAbstractSlider::SliderSingleStepSub)
        return;
    ScrollRows(Action == QAbstractSlider::SliderSingleStepAdd ? 1 : -1);
    // The slider stays where the rows took it, rather than taking the step as well.
    verticalScrollBar()->setSliderPosition(verticalScrollBar()->value());
}

void TTextPane::UpdateScrollBar() {
    SettingScrollBar = true;
    verticalScrollBar()->setRange(
        0, static_cast<int>(std::min<std::size_t>(Layouts.BarMaximum(LastTop()), INT_MAX)));
    verticalScrollBar()->setPageStep(PageRows());
    SettingScrollBar = false;
    const std::size_t Line = std::min(TopLineIndex, Text.LineCount() - 1);
    const std::size_t Segment = Layouts.ClampSegment(Line, TopSegment);
    SetTop({Line, Segment, std::min(TopRow, Layouts.RowCount(Line, Segment) - 1)});
}

int TTextPane::PageRows() const {
    return std::max(1, AreaHeight() / std::max(1, fontMetrics().lineSpacing()));
}

void TTextPane::EnsureCaretVisible() {
    const TRow Target = Layouts.RowOf(Caret);
    const std::size_t TopLine = std::min(TopLineIndex, Text.LineCount() - 1);
    TRow Row{TopLine, Layouts.ClampSegment(TopLine, TopSegment), TopRow};
    if (Target < Row) return SetTop(Target);
    // In view when it is reached from the top within the viewport's height.
    qreal Used = Layouts.RowHeight(Row);
    while (Used <= AreaHeight()) {
        if (Row == Target) return;
        if (!Layouts.NextRow(Row)) break;
        Used += Layouts.RowHeight(Row);
    }
    // Otherwise it becomes the bottom row.
    TRow Top = Target;
    Used = Layouts.RowHeight(Target);
    for (TRow Above = Target; Layouts.PreviousRow(Above);) {
        Used += Layouts.RowHeight(Above);
        if (Used > AreaHeight()) break;
        Top = Above;
    }
    SetTop(Top);
}

QRect TTextPane::CursorRect(std::size_t Pos) const {
    const TRow Target = Layouts.RowOf(Pos);
    TRow Row{TopLineIndex, TopSegment, TopRow};
    if (Target < Row) return {};
    qreal Y = Margin;
    // Down to the segment of the target, a segment at a time.
    while (Row.Line != Target.Line || Row.Segment != Target.Segment) {
        const QTextLayout& Laid = Layouts.Layout(Row);
        const QTextLine LastRow = Laid.lineAt(Laid.lineCount() - 1);
        Y += LastRow.y() + LastRow.height() - Laid.lineAt(Row.Row).y();
        Row.Row = Layouts.RowCount(Row.Line, Row.Segment) - 1;
        if (Y > viewport()->height() || !Layouts.NextRow(Row)) return {};
    }
    const QTextLayout& Laid = Layouts.Layout(Target);
    const QTextLine VisualRow = Laid.lineAt(Target.Row);
    Y += VisualRow.y() - Laid.lineAt(Row.Row).y();
    if (Y > viewport()->height()) return {};
    int Col = Layouts.SegmentColumn(Pos);
    if (Pos == Caret && !Preedit.isEmpty()) Col += PreeditCursor;
    const qreal X = Margin + VisualRow.cursorToX(Col);
    return QRectF(X, Y, 1, VisualRow.height()).toAlignedRect();
}

std::size_t TTextPane::PositionAt(QPoint Point) const {
    TRow Row{TopLineIndex, TopSegment, TopRow};
    qreal Y = Margin - Layouts.Layout(Row).lineAt(Row.Row).y();
    for (;; Row.Row = 0) {
        const QTextLayout& Laid = Layouts.Layout(Row);
        const QTextLine Last = Laid.lineAt(Laid.lineCount() - 1);
        const qreal Height = Last.y() + Last.height();
        const bool LastSegment =
            Row.Line + 1 == Text.LineCount() && !Layouts.HasSegmentAfter(Row.Line, Row.Segment);
        if (Point.y() < Y + Height || LastSegment) {
            for (int I = 0; I < Laid.lineCount(); ++I) {
                const QTextLine VisualRow = Laid.lineAt(I);
                if (Point.y() < Y + VisualRow.y() + VisualRow.height() || I + 1 == Laid.lineCount())
                    return Layouts.SegmentPosition(Row.Line, Row.Segment,
                                                   VisualRow.xToCursor(Point.x() - Margin));
            }
        }
        Y += Height;
        if (Layouts.HasSegmentAfter(Row.Line, Row.Segment)) {
            Row.Segment = Layouts.NextSegment(Row.Line, Row.Segment);
        } else {
            ++Row.Line;
            Row.Segment = 0;
        }
    }
}

void TTextPane::paintEvent(QPaintEvent* Event) {
    Layouts.TrimLayouts(TopLineIndex, Caret);
    QPainter Painter(viewport());
    // The rows above the top one, of a wrapped line, stay out of the margin.
    Painter.setClipRect(viewport()->rect().adjusted(0, Margin, 0, 0).intersected(Event->rect()));
    Painter.setPen(palette().text().color());
    const auto [First, Last] = std::minmax(Caret, Anchor);
    const std::size_t CaretLine = Text.LineOf(Caret), CaretSegment = Layouts.SegmentOf(Caret);
    // A pane without the focus shows its selection in the inactive colours.
    const QPalette::ColorGroup Group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat Selected;
    Selected.setBackground(palette().brush(Group, QPalette::Highlight));
    Selected.setForeground(palette().brush(Group, QPalette::HighlightedText));
    TRow Row{TopLineIndex, TopSegment, TopRow};
    qreal Y = Margin - Layouts.Layout(Row).lineAt(TopRow).y();
    const int Bottom = std::min(viewport()->height(), Event->rect().bottom() + 1);
    while (Y < Bottom) {
        const QTextLayout& Laid = Layouts.Layout(Row);
        const QTextLine LastRow = Laid.lineAt(Laid.lineCount() - 1);
        const qreal Height = LastRow.y() + LastRow.height();
        // Only the segments that the paint reaches are drawn: a blink paints the caret alone.
        if (Y + Height > Event->rect().top()) {
            const std::size_t Start = Layouts.SegmentStart(Row.Line, Row.Segment);
            const std::size_t End = Layouts.SegmentEnd(Row.Line, Row.Segment);
            const bool LineLast = !Layouts.HasSegmentAfter(Row.Line, Row.Segment);
            QList<QTextLayout::FormatRange> Selections;
            if (First < Last && (First < End || (LineLast && First == End)) && Last >= Start) {
                const int From = Layouts.SegmentColumn(std::max(First, Start));
                const int To = std::min(Last, End) == End && !LineLast
                                   ? static_cast<int>(Laid.text().size())
                                   : Layouts.SegmentColumn(std::min(Last, End));
                Selections.append({From, To - From, Selected});
                if (Last > End && LineLast) { // the line end is selected too: to the right edge
                    QTextCharFormat Rest = Selected;
                    Rest.setProperty(QTextFormat::FullWidthSelection, true);
                    Selections.append({static_cast<int>(Laid.text().size()), 0, Rest});
                }
            }
            const QPointF Origin(Margin, Y);
            Laid.draw(&Painter, Origin, Selections);
            if (CaretShown && Row.Line == CaretLine && Row.Segment == CaretSegment)
                Laid.drawCursor(&Painter, Origin,
                                Layouts.SegmentColumn(Caret) +
                                    (Preedit.isEmpty() ? 0 : PreeditCursor));
        }
        Y += Height;
        if (Layouts.HasSegmentAfter(Row.Line, Row.Segment)) {
            Row.Segment = Layouts.NextSegment(Row.Line, Row.Segment);
        } else if (Row.Line + 1 < Text.LineCount()) {
            ++Row.Line;
            Row.Segment = 0;
        } else {
            break;
        }
    }
}

void TTextPane::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    // The rows stay as they are laid out while the width does.
    Layouts.SetWidth(LayoutWidth());
    if (LayoutWidth() != LaidWidth) {
        LaidWidth = LayoutWidth();
        Invalidate();
    }
    LastTopCache.reset();
    UpdateScrollBar();
}

// Caret moves

void TTextPane::MoveCaret(std::size_t Pos, bool KeepAnchor) {
    Layouts.TrimLayouts(TopLineIndex, Caret);
    Caret = std::min(Pos, Text.Size());
    PlacePreedit();
    if (!KeepAnchor) Anchor = Caret;
    History.Break();
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    TellReaders();
}

// As Qt's own panes do, after every move and every edit: where the caret is, and the selection
// where it changed, a collapse included (a reader announces the selection from the second, and
// a braille display follows the caret by the first).
void TTextPane::TellReaders() {
    const bool Selected = HasSelection() || ToldCaret != ToldAnchor;
    const bool Changed = Caret != ToldCaret || Anchor != ToldAnchor;
    ToldCaret = Caret;
    ToldAnchor = Anchor;
    if (!QAccessible::isActive()) return;
    if (Selected && Changed) {
        const auto [First, Last] = std::minmax(Caret, Anchor);
        QAccessibleTextSelectionEvent Selection(this, AccessibleOffset(First),
                                                AccessibleOffset(Last));
        Selection.setCursorPosition(AccessibleOffset(Caret));
        QAccessible::updateAccessibility(&Selection);
    }
    QAccessibleTextCursorEvent Moved(this, AccessibleOffset(Caret));
    QAccessible::updateAccessibility(&Moved);
}

// A word of a long line may run on over the ends of its segments: the move is found in a
// layout of the text around Pos, wider each time until the move ends well inside it. The
// bytes before and after it that it is given decide the words at its ends as the whole line's.
std::size_t TTextPane::WordMove(std::size_t Pos, bool Onwards) const {
    constexpr std::size_t Context = 64;
    const std::size_t Line = Text.LineOf(Pos), Start = Text.LineStart(Line);
    const std::string_view Bytes = Layouts.LineBytes(Line);
    std::size_t At = Pos - Start;
    // Letters, digits and marks in a row are one word: a move over a long run of them is the
    // move from near its far end.
    std::size_t Run = At;
    if (Onwards) {
        while (Run < Bytes.size() && InWord(CodePointAt(Bytes, Run)))
            Run = CharacterAt(Bytes, Run + 1);
        if (Run - At > 2 * Context) At = CharacterBefore(Bytes, Run - Context);
    } else {
        while (Run > 0 && InWord(CodePointAt(Bytes, CharacterBefore(Bytes, Run - 1))))
            Run = CharacterBefore(Bytes, Run - 1);
        if (At - Run > 2 * Context) At = CharacterBefore(Bytes, Run + Context);
    }
    // Not between a letter and its mark.
    while (At > 0 && At < Bytes.size() && Joins(CodePointAt(Bytes, At)))
        At = CharacterBefore(Bytes, At - 1);
    for (std::size_t Reach = TPaneLayout::SegmentBytes;; Reach *= 2) {
        const std::size_t From =
            CharacterBefore(Bytes, At - std::min(At, Onwards ? Context : Reach));
        const std::size_t To =
            CharacterAt(Bytes, std::min(Bytes.size(), At + (Onwards ? Reach : Context)));
        QTextLayout Laid(DisplayText(Bytes.substr(From, To - From)), font());
        LaidOutUnits += static_cast<std::uint64_t>(Laid.text().size());
        const int Col = Utf16Length(Bytes.substr(From, At - From));
        const int Moved = Onwards ? Laid.nextCursorPosition(Col, QTextLayout::SkipWords)
                                  : Laid.previousCursorPosition(Col, QTextLayout::SkipWords);
        const bool Inside =
            Onwards ? To == Bytes.size() || Moved + static_cast<int>(Context) < Laid.text().size()
                    : From == 0 || Moved > static_cast<int>(Context);
        if (Inside) return Start + BytesOfUnits(Bytes, From, Moved);
    }
}

std::size_t TTextPane::NextPosition(std::size_t Pos, QTextLayout::CursorMode Mode) const {
    const std::size_t Line = Text.LineOf(Pos);
    if (Pos >= Text.LineEnd(Line))
        return Line + 1 < Text.LineCount() ? Text.LineStart(Line + 1) : Pos;
    if (Mode == QTextLayout::SkipWords &&
        Text.LineEnd(Line) - Text.LineStart(Line) > TPaneLayout::MaxSegment)
        return WordMove(Pos, true);
    const std::size_t Segment = Layouts.SegmentOf(Pos);
    return Layouts.SegmentPosition(
        Line, Segment,
        Layouts.Layout(Line, Segment).nextCursorPosition(Layouts.SegmentColumn(Pos), Mode));
}

std::size_t TTextPane::PreviousPosition(std::size_t Pos, QTextLayout::CursorMode Mode) const {
    const std::size_t Line = Text.LineOf(Pos);
    if (Pos <= Text.LineStart(Line)) return Line > 0 ? Text.LineEnd(Line - 1) : Pos;
    if (Mode == QTextLayout::SkipWords &&
        Text.LineEnd(Line) - Text.LineStart(Line) > TPaneLayout::MaxSegment)
        return WordMove(Pos, false);
    // From a segment's start, the move is within the segment before.
    std::size_t Segment = Layouts.SegmentOf(Pos);
    int Col = Layouts.SegmentColumn(Pos);
    if (Pos == Layouts.SegmentStart(Line, Segment)) {
        Segment = Layouts.PreviousSegment(Line, Segment);
        Col = static_cast<int>(Layouts.Layout(Line, Segment).text().size());
    }
    return Layouts.SegmentPosition(Line, Segment,
                                   Layouts.Layout(Line, Segment).previousCursorPosition(Col, Mode));
}

// The start or end of the visual row that shows Pos.
std::size_t TTextPane::RowEdge(std::size_t Pos, bool Start) const {
    const TRow Row = Layouts.RowOf(Pos);
    const QTextLayout& Laid = Layouts.Layout(Row);
    const QTextLine VisualRow = Laid.lineAt(Row.Row);
    int Col = VisualRow.textStart();
    if (!Start) {
        Col += VisualRow.textLength();
        // A wrapped row ends before the space it was broken at, or its end would be the next
        // row's start.
        if ((Row.Row + 1 < Laid.lineCount() || Layouts.HasSegmentAfter(Row.Line, Row.Segment)) &&
            Col > VisualRow.textStart() && Laid.text().at(Col - 1).isSpace())
            --Col;
    }
    return Layouts.SegmentPosition(Row.Line, Row.Segment, Col);
}

std::pair<std::size_t, std::size_t> TTextPane::DisplayRow(std::size_t Pos) const {
    const TRow Row = Layouts.RowOf(CharacterStart(std::min(Pos, Text.Size())));
    const QTextLine Shown = Layouts.Layout(Row).lineAt(Row.Row);
    return {Layouts.SegmentPosition(Row.Line, Row.Segment, Shown.textStart()),
            Layouts.SegmentPosition(Row.Line, Row.Segment, Shown.textStart() + Shown.textLength())};
}

// Rows visual rows down (up when negative), at the column that up and down keep.
std::size_t TTextPane::VerticalPosition(std::size_t Pos, int Rows) {
    TRow Row = Layouts.RowOf(Pos);
    if (WantedX < 0)
        WantedX = Layouts.Layout(Row).lineAt(Row.Row).cursorToX(Layouts.SegmentColumn(Pos));
    for (; Rows > 0 && Layouts.NextRow(Row); --Rows) {
    }
    for (; Rows < 0 && Layouts.PreviousRow(Row); ++Rows) {
    }
    const QTextLayout& Laid = Layouts.Layout(Row);
    int Col = Laid.lineAt(Row.Row).xToCursor(WantedX);
    // As on a row that wraps within one layout, the caret stays before the row's end, which
    // is where the next row starts.
    if (Row.Row + 1 == Laid.lineCount() && Col == Laid.text().size() &&
        Layouts.HasSegmentAfter(Row.Line, Row.Segment))
        Col = Laid.previousCursorPosition(Col);
    return Layouts.SegmentPosition(Row.Line, Row.Segment, Col);
}

// A word runs on over the ends of a long line's segments.
std::pair<std::size_t, std::size_t> TTextPane::WordAt(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos), Start = Text.LineStart(Line);
    const std::string_view Bytes = Layouts.LineBytes(Line);
    const auto IsWord = [&](std::size_t At) {
        if (At >= Bytes.size()) return false;
        const char32_t Point = CodePointAt(Bytes, At);
        return Point > 0xFFFF || Point == U'_' || QChar::isLetterOrNumber(Point);
    };
    const auto Before = [&](std::size_t At) { return CharacterBefore(Bytes, At - 1); };
    std::size_t From = Pos - Start;
    if (!IsWord(From) && From > 0 && IsWord(Before(From))) From = Before(From);
    if (!IsWord(From)) // not in a word: the one character there
        return {Pos, From < Bytes.size() ? NextPosition(Pos, QTextLayout::SkipCharacters) : Pos};
    std::size_t To = From;
    while (From > 0 && IsWord(Before(From)))
        From = Before(From);
    while (IsWord(To))
        To = CharacterAt(Bytes, To + 1);
    return {Start + From, Start + To};
}

bool TTextPane::event(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::ShortcutOverride:
        if (IsPaneShortcut(static_cast<QKeyEvent*>(Event))) Event->accept();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        Layouts.SetFont(font());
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
    CommitPreedit();
    const QPoint Point = Event->position().toPoint();
    const std::size_t Pos = PositionAt(Point);
    WantedX = -1;
    if (Event->button() == Qt::LeftButton) {
        Selecting = true;
        SelectingBy = TUnit::Characters;
        // A third click soon after a double click, where it was, selects the whole line.
        if (TripleClick.isActive() &&
            (Point - TripleClickAt).manhattanLength() < QApplication::startDragDistance()) {
            TripleClick.stop();
            SelectingBy = TUnit::Lines;
            const std::size_t Line = Text.LineOf(Pos);
            WordAnchor = {Text.LineStart(Line),
                          Line + 1 < Text.LineCount() ? Text.LineStart(Line + 1) : Text.Size()};
            Anchor = WordAnchor.first;
            MoveCaret(WordAnchor.second, true);
            SetXSelection();
            return;
        }
        MoveCaret(Pos, Event->modifiers() & Qt::ShiftModifier);
    } else if (Event->button() == Qt::MiddleButton &&
               QGuiApplication::clipboard()->supportsSelection()) {
        MoveCaret(Pos, false);
        PasteFrom(QClipboard::Selection);
    }
}

// Extends the selection that a drag makes to Pos, by the unit of the click that started it.
void TTextPane::SelectTo(std::size_t Pos) {
    if (SelectingBy == TUnit::Characters) return MoveCaret(Pos, true);
    std::pair<std::size_t, std::size_t> Unit;
    if (SelectingBy == TUnit::Words) {
        Unit = WordAt(Pos);
    } else {
        const std::size_t Line = Text.LineOf(Pos);
        Unit = {Text.LineStart(Line),
                Line + 1 < Text.LineCount() ? Text.LineStart(Line + 1) : Text.Size()};
    }
    if (Pos < WordAnchor.first) {
        Anchor = WordAnchor.second;
        MoveCaret(Unit.first, true);
    } else {
        Anchor = WordAnchor.first;
        MoveCaret(std::max(Unit.second, WordAnchor.second), true);
    }
}

void TTextPane::mouseMoveEvent(QMouseEvent* Event) {
    if (!Selecting || !(Event->buttons() & Qt::LeftButton)) return;
    DragAt = Event->position().toPoint();
    // Held still past the top or the bottom, the drag keeps scrolling.
    const int Period = AutoScrollPeriod(DragAt.y(), viewport()->height());
    if (Period > 0 && !AutoScroll.isActive())
        AutoScroll.start(Period, this);
    else if (Period == 0)
        AutoScroll.stop();
    if (DragAt.y() < 0) ScrollRows(-1);
    if (DragAt.y() > viewport()->height()) ScrollRows(1);
    SelectTo(PositionAt(DragAt));
}

void TTextPane::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !Selecting) return;
    Selecting = false;
    AutoScroll.stop();
    SetXSelection();
}

void TTextPane::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    CommitPreedit();
    TripleClickAt = Event->position().toPoint();
    TripleClick.start(QApplication::doubleClickInterval(), this);
    WordAnchor = WordAt(PositionAt(TripleClickAt));
    Anchor = WordAnchor.first;
    MoveCaret(WordAnchor.second, true);
    Selecting = true;
    SelectingBy = TUnit::Words;
    SetXSelection();
}

void TTextPane::wheelEvent(QWheelEvent* Event) {
    WheelTurn += Event->angleDelta().y();
    const int Notches = WheelTurn / QWheelEvent::DefaultDeltasPerStep;
    WheelTurn -= Notches * QWheelEvent::DefaultDeltasPerStep;
    if (Notches != 0) ScrollRows(-Notches * QApplication::wheelScrollLines());
    Event->accept();
}

void TTextPane::contextMenuEvent(QContextMenuEvent* Event) {
    QMenu* Menu = CreateContextMenu();
    Menu->setAttribute(Qt::WA_DeleteOnClose);
    Menu->popup(Event->globalPos());
}

// Focus and the caret's blinking

void TTextPane::RestartBlink() {
    CaretShown = hasFocus();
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
    viewport()->update();
}

void TTextPane::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() == TripleClick.timerId()) return TripleClick.stop();
    if (Event->timerId() == AutoScroll.timerId()) {
        if (!Selecting) {
            AutoScroll.stop();
            return;
        }
        ScrollRows(DragAt.y() < 0 ? -1 : 1);
        // The next row comes as soon as the drag's distance past the edge says, as it is now.
        AutoScroll.start(std::max(AutoScrollPeriod(DragAt.y(), viewport()->height()), 1), this);
        // The selection follows to the row at the edge the drag is past.
        const QPoint Edge(DragAt.x(), std::clamp(DragAt.y(), Margin, viewport()->height() - 1));
        return SelectTo(PositionAt(Edge));
    }
    if (Event->timerId() != Blink.timerId()) return QAbstractScrollArea::timerEvent(Event);
    // A blink repaints the caret only: the rest of the view is as it was.
    const QRect Shown = CursorRect();
    CaretShown = !CaretShown;
    if (!Shown.isNull()) viewport()->update(Shown.adjusted(-2, 0, 2, 0));
}
