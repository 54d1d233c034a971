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
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int Margin = 4;
// Lines and their layouts are kept while the text and the width do not change; this many at
// most, so that a walk through a big text does not keep all it met.
constexpr std::size_t LinesKept = 512;
constexpr std::size_t LayoutsKept = 256;
// A line longer than MaxSegment is laid out in segments of about SegmentBytes, each on its own,
// so that no layout covers more than MaxSegment bytes: painting, moving and editing in a line
// of any length lay out a few segments, never the whole line.
constexpr std::size_t SegmentBytes = 4096;
constexpr std::size_t MaxSegment = 2 * SegmentBytes;
// A segment ends at a row's start: its rows are found by laying out this many bytes from its
// start, and it ends where the last row but one of them starts, since the bytes after these
// can change the last row. The last segment of a line, of MaxSegment bytes at most, ends with
// the line.
constexpr std::size_t FlowWindow = SegmentBytes + SegmentBytes / 8;
// A line longer than RunCount's bound, RunBytes + AnchorWindow + MaxSegment (about 56 KB), is cut
// into runs, each from an anchor found in AnchorWindow bytes from its place: a move into the line
// lays out a run of it at most. Longer
// runs lay out more at once; shorter ones have more anchors, each a guess in a text whose rows
// never meet again (one without spaces).
constexpr std::size_t RunBytes = 8 * SegmentBytes;
constexpr std::size_t AnchorWindow = 4 * SegmentBytes;

std::size_t RunCount(std::size_t Bytes) {
    return Bytes > RunBytes + AnchorWindow + MaxSegment
               ? (Bytes - AnchorWindow - MaxSegment) / RunBytes + 1
               : 1;
}

// A segment's name: its run, and its place in the run.
constexpr std::size_t SegmentId(std::size_t Run, std::size_t Index) {
    return Run << 32 | Index;
}
constexpr std::size_t RunOf(std::size_t Segment) {
    return Segment >> 32;
}
constexpr std::size_t IndexOf(std::size_t Segment) {
    return Segment & 0xFFFFFFFFu;
}
// A drag held past the top or the bottom of a view Height pixels high scrolls a row at a time,
// faster the further it is past the edge, as in Qt's own panes: every 100 ms up to 7 pixels past
// it, every 1 ms from 70 on. 0 inside the view.
int AutoScrollPeriod(int Y, int Height) {
    const int PastEdge = std::max(-Y, Y - Height);
    if (PastEdge <= 0) return 0;
    const int Past = std::max(PastEdge, 7);
    return std::max(4900 / (Past * Past), 1);
}

char32_t CodePointAt(std::string_view Bytes, std::size_t Pos) {
    const auto Byte = [&](std::size_t I) {
        return I < Bytes.size() ? static_cast<unsigned char>(Bytes[I]) : 0u;
    };
    const unsigned Lead = Byte(Pos);
    if (Lead < 0x80) return Lead;
    if (Lead < 0xE0) return ((Lead & 0x1F) << 6) | (Byte(Pos + 1) & 0x3F);
    if (Lead < 0xF0)
        return ((Lead & 0x0F) << 12) | ((Byte(Pos + 1) & 0x3F) << 6) | (Byte(Pos + 2) & 0x3F);
    return ((Lead & 0x07) << 18) | ((Byte(Pos + 1) & 0x3F) << 12) | ((Byte(Pos + 2) & 0x3F) << 6) |
           (Byte(Pos + 3) & 0x3F);
}

// Where the first strong character of a line lies outside an isolate, and whether it reads right
// to left, as Qt finds a paragraph's direction; the line's end and left to right where none is.
std::pair<std::size_t, bool> FirstStrong(std::string_view Bytes) {
    int Isolates = 0;
    for (std::size_t At = 0; At < Bytes.size(); ++At) {
        const auto Byte = static_cast<unsigned char>(Bytes[At]);
        if (Byte < 0x80) {
            if (Isolates == 0 && ((Byte | 0x20) >= 'a' && (Byte | 0x20) <= 'z')) return {At, false};
            continue;
        }
        if (IsContinuation(Bytes[At])) continue;
        switch (QChar::direction(CodePointAt(Bytes, At))) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++Isolates;
            break;
        case QChar::DirPDI:
            Isolates = std::max(0, Isolates - 1);
            break;
        case QChar::DirL:
            if (Isolates == 0) return {At, false};
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (Isolates == 0) return {At, true};
            break;
        default:
            break;
        }
    }
    return {Bytes.size(), false};
}

// How the rows of a line are laid out: wrapped at word ends, or anywhere in a word wider than a
// row, in the line's direction.
QTextOption RowOption(bool RightToLeft) {
    QTextOption Option;
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Option.setTextDirection(RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    return Option;
}

// A character that belongs with the one before it: a break before it would split what is
// drawn as one.
bool Joins(char32_t Point) {
    switch (QChar::category(Point)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    return Point == 0x200C || Point == 0x200D || (Point >= 0xFE00 && Point <= 0xFE0F) ||
           (Point >= 0x1160 && Point <= 0x11FF) || (Point >= 0xD7B0 && Point <= 0xD7FF) ||
           (Point >= 0x1F3FB && Point <= 0x1F3FF) || (Point >= 0x1F1E6 && Point <= 0x1F1FF) ||
           (Point >= 0xE0000 && Point <= 0xE01EF);
}

// Where the segment that starts at From ends, in a text longer than From + MaxSegment: after
// the first space past SegmentBytes, else before the first character there that starts what
// is drawn as one, else at the first character start.
std::size_t SegmentBreak(std::string_view Bytes, std::size_t From) {
    const std::size_t Target = From + SegmentBytes, Limit = From + MaxSegment;
    for (std::size_t At = Target; At < Limit; ++At)
        if (Bytes[At - 1] == ' ') return At;
    std::size_t Previous = Target - 1;
    while (IsContinuation(Bytes[Previous]))
        --Previous;
    for (std::size_t At = Target; At < Limit; ++At) {
        if (IsContinuation(Bytes[At])) continue;
        if (!Joins(CodePointAt(Bytes, At)) && CodePointAt(Bytes, Previous) != 0x200D) return At;
        Previous = At;
    }
    std::size_t At = Target;
    while (IsContinuation(Bytes[At]))
        ++At;
    return At;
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

// The length of the shortest piece that Bytes repeats, by the prefix function, where it is short
// and repeated four times at least; 0 where there is none.
std::size_t ShortPeriod(std::string_view Bytes) {
    std::vector<std::size_t> Border(Bytes.size(), 0);
    for (std::size_t I = 1; I < Bytes.size(); ++I) {
        std::size_t K = Border[I - 1];
        while (K > 0 && Bytes[I] != Bytes[K])
            K = Border[K - 1];
        Border[I] = K + (Bytes[I] == Bytes[K] ? 1 : 0);
    }
    const std::size_t Period = Bytes.size() - (Bytes.empty() ? 0 : Border.back());
    return Period <= 512 && 4 * Period <= Bytes.size() ? Period : 0;
}

bool Repeats(std::string_view Bytes, std::size_t Period) {
    return Bytes.size() > Period &&
           Bytes.substr(0, Bytes.size() - Period) == Bytes.substr(Period, Bytes.size() - Period);
}

// The first character start at or after At.
std::size_t CharacterAt(std::string_view Bytes, std::size_t At) {
    while (At < Bytes.size() && IsContinuation(Bytes[At]))
        ++At;
    return At;
}

// The last character start at or before At.
std::size_t CharacterBefore(std::string_view Bytes, std::size_t At) {
    while (At > 0 && At < Bytes.size() && IsContinuation(Bytes[At]))
        --At;
    return At;
}

// The byte offset of Utf16 units after From, within Bytes.
std::size_t BytesOfUnits(std::string_view Bytes, std::size_t From, int Utf16) {
    std::size_t At = From;
    for (int Units = 0; At < Bytes.size() && Units < Utf16;) {
        Units += static_cast<unsigned char>(Bytes[At]) >= 0xF0 ? 2 : 1;
        At = CharacterAt(Bytes, At + 1);
    }
    return At;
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
    return {Lines, MaxSegment};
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
    Invalidate();
    FindLongLines();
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
    TrimLayouts();
    const std::size_t FirstLine = Text.LineOf(Pos), LastLine = Text.LineOf(Pos + Count);
    const std::size_t Lines = Text.LineCount();
    // An edit that ends between the CR and the LF of a line end changes the line after too.
    const std::size_t Touched = LastLine + (Pos + Count > Text.LineEnd(LastLine) ? 1 : 0);
    // Bytes that lie in one place (all that typing and undoing a keystroke insert) and end no
    // line can be patched into the line's layout.
    const std::string_view InOnePlace =
        Inserted.Parts().size() == 1 ? Inserted.Parts().front() : std::string_view();
    const bool InLine = Pos + Count <= Text.LineEnd(FirstLine) && Inserted.Parts().size() <= 1 &&
                        InOnePlace.find_first_of("\r\n") == std::string_view::npos;
    std::optional<TReaderEdit> Told;
    if (QAccessible::isActive()) Told.emplace(Text, Pos, Count);
    Text.Replace(Pos, Count, Inserted);
    if (Told) Told->Tell(this, Inserted.Size());
    Caret = Anchor = Pos + Inserted.Size();
    WantedX = -1;
    // Only the lines the edit touched are laid out again; those after it keep their layouts,
    // under their new numbers.
    const auto Added =
        static_cast<std::ptrdiff_t>(Text.LineCount()) - static_cast<std::ptrdiff_t>(Lines);
    if (InLine && Added == 0)
        PatchLine(FirstLine, Pos - Text.LineStart(FirstLine), Count, InOnePlace);
    else
        MoveLines(FirstLine, Touched, Added);
    LastTopCache.reset();
    UpdateLongLines(FirstLine, Touched, Added);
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
    ShownLines.clear();
    LayoutsHeld = 0;
    LastTopCache.reset();
    for (TLongLine& Long : LongLines)
        Long.Rows = 0;
}

// The composition shows in the segment at the caret alone: that one is laid out again, and a
// long line's rows counted again from the counts of the others.
void TTextPane::RelayCaretSegment() {
    LastTopCache.reset();
    const std::size_t Line = Text.LineOf(Caret);
    const auto Found = ShownLines.find(Line);
    if (Found == ShownLines.end()) return;
    const std::size_t Segment = SegmentOf(Caret);
    TRun& Run = Found->second.Runs[RunOf(Segment)];
    Run.Layouts[IndexOf(Segment)].reset();
    Run.Rows[IndexOf(Segment)] = 0;
    for (TLongLine& Long : LongLines)
        if (Long.Line == Line) Long.Rows = 0;
}

// Called only where no layout is in use, since it may drop any of them.
void TTextPane::TrimLayouts() const {
    if (ShownLines.size() >= LinesKept) {
        // The lines of the top and of the caret stay, with their segments' rows: those of a
        // long line would take long to count again.
        const std::size_t CaretLine = Text.LineOf(Caret);
        for (auto Entry = ShownLines.begin(); Entry != ShownLines.end();) {
            if (Entry->first == TopLineIndex || Entry->first == CaretLine) {
                for (TRun& Run : Entry->second.Runs)
                    for (std::unique_ptr<QTextLayout>& Laid : Run.Layouts)
                        Laid.reset();
                ++Entry;
            } else {
                Entry = ShownLines.erase(Entry);
            }
        }
        LayoutsHeld = 0;
    } else if (LayoutsHeld >= LayoutsKept) {
        for (auto& [Line, Shown] : ShownLines)
            for (TRun& Run : Shown.Runs)
                for (std::unique_ptr<QTextLayout>& Laid : Run.Layouts)
                    Laid.reset();
        LayoutsHeld = 0;
    }
}

TTextPane::TShownLine& TTextPane::ShownEntry(std::size_t Line) const {
    if (const auto Found = ShownLines.find(Line); Found != ShownLines.end()) return Found->second;
    TShownLine& Entry = ShownLines[Line];
    const std::size_t Start = Text.LineStart(Line);
    Entry.Bytes = Text.Text(Start, Text.LineEnd(Line) - Start);
    std::tie(Entry.Strong, Entry.RightToLeft) = FirstStrong(Entry.Bytes);
    Entry.Runs.resize(RunCount(Entry.Bytes.size()));
    for (std::size_t Run = 1; Run < Entry.Runs.size(); ++Run)
        Entry.Runs[Run].Place = Run * RunBytes;
    TRun& First = Entry.Runs.front();
    First.Found = true;
    First.Starts.push_back(0);
    First.Rows.push_back(0);
    First.Layouts.resize(1);
    First.Ended = Entry.Bytes.size() <= MaxSegment;
    return Entry;
}

TTextPane::TRun& TTextPane::RunAt(TShownLine& Shown, std::size_t Run) const {
    if (!Shown.Runs[Run].Found) FindAnchor(Shown, Run);
    return Shown.Runs[Run];
}

std::size_t TTextPane::RunEnd(TShownLine& Shown, std::size_t Run) const {
    return Run + 1 < Shown.Runs.size() ? RunAt(Shown, Run + 1).Anchor : Shown.Bytes.size();
}

// The run that the byte At of the line is in.
std::size_t TTextPane::RunIndexAt(TShownLine& Shown, std::size_t At) const {
    auto Run = static_cast<std::size_t>(
        std::upper_bound(Shown.Runs.begin(), Shown.Runs.end(), At,
                         [](std::size_t Byte, const TRun& After) { return Byte < After.Place; }) -
        Shown.Runs.begin() - 1);
    while (Run > 0 && RunAt(Shown, Run).Anchor > At)
        --Run;
    return Run;
}

// Where a line repeats a short piece over a stretch that reaches well past Place, the first row
// start in the stretch at or after Place, or 0 where there is none to tell: the rows repeat once
// a row starts at the same place in the piece as one before, as rows from two places of such a
// text may never meet. The rows are laid out from the line's start where the stretch starts
// there, else from the anchor of a run before the stretch's start.
std::size_t TTextPane::RepeatedRow(TShownLine& Shown, std::size_t Run, std::size_t Place) const {
    const std::string_view Bytes = Shown.Bytes;
    const std::size_t Reach = std::min(Bytes.size(), Place + AnchorWindow + MaxSegment);
    if (Shown.Cycle == 0 || Place < Shown.CycleFrom || Reach > Shown.CycleTo) {
        Shown.Cycle = 0;
        const std::size_t Period = ShortPeriod(Bytes.substr(Place, 1024));
        if (Period == 0 || !Repeats(Bytes.substr(Place, Reach - Place), Period)) return 0;
        std::size_t From = Place;
        while (From > 0 && Bytes[From - 1] == Bytes[From - 1 + Period])
            --From;
        std::size_t To = Reach;
        while (To < Bytes.size() && Bytes[To] == Bytes[To - Period])
            ++To;
        From = CharacterAt(Bytes, From);
        // A row start before the stretch: the line's start, or the anchor of the run the
        // stretch starts in, or of the run before this one where the stretch starts in this.
        std::size_t Base = 0;
        if (From > 0) {
            const std::size_t Before =
                From >= Shown.Runs[Run].Place ? Run - 1 : RunIndexAt(Shown, From);
            Base = RunAt(Shown, Before).Anchor;
            if (Base > From) return 0;
        }
        const std::vector<std::size_t> Rows = RowStartsIn(
            Shown, Bytes, Base, CharacterAt(Bytes, std::min(Bytes.size(), From + AnchorWindow)));
        std::vector<std::size_t> Seen(Period, Bytes.size());
        for (const std::size_t Row : Rows) {
            if (Row < From) continue;
            std::size_t& Before = Seen[(Row - From) % Period];
            if (Before == Bytes.size()) {
                Before = Row;
                continue;
            }
            if (Row - Before > AnchorWindow / 2) break;
            Shown.CycleFrom = From;
            Shown.CycleTo = To;
            Shown.CycleStart = Before;
            Shown.Cycle = Row - Before;
            break;
        }
    }
    if (Shown.Cycle == 0) return 0;
    if (Place <= Shown.CycleStart) return Shown.CycleStart;
    return Shown.CycleStart +
           (Place - Shown.CycleStart + Shown.Cycle - 1) / Shown.Cycle * Shown.Cycle;
}

// After a space, a word wider than a row starts a row, wherever the rows before it come from:
// the start of such a word after Place, within AnchorWindow, or 0.
std::size_t TTextPane::WideWordAfter(std::string_view Bytes, std::size_t Place,
                                     std::size_t& DependsTo) const {
    const std::size_t Space = Bytes.find(' ', Place);
    if (Space == std::string_view::npos || Space + 1 >= Place + AnchorWindow) return 0;
    const std::size_t Word = Space + 1;
    const std::size_t Probe = CharacterAt(Bytes, std::min(Bytes.size(), Word + SegmentBytes / 4));
    const QString Shown = DisplayText(Bytes.substr(Word, Probe - Word));
    QTextLayout Laid(Shown, font());
    QTextOption Option;
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Laid.setTextOption(Option);
    Laid.beginLayout();
    QTextLine First = Laid.createLine();
    First.setLineWidth(LayoutWidth());
    const int Width = First.textLength();
    const bool Wider = Laid.createLine().isValid();
    Laid.endLayout();
    LaidOutUnits += static_cast<std::uint64_t>(Width);
    if (!Wider) return 0;
    QTextBoundaryFinder Breaks(QTextBoundaryFinder::Line, Shown);
    const qsizetype Break = Breaks.toNextBoundary();
    if (Break >= 0 && Break <= Width) return 0;
    DependsTo = Probe;
    return Word;
}

// A run's anchor is a guess at where a row of the whole line's layout starts, near the run's
// place, tried in this order: where the line repeats a short piece around the place, the rows
// repeat with it; after a space, a word wider than a row starts a row; else it is where the rows
// laid out from a place before the run's and from four places a quarter of a row apart have all
// met, as rows from different starts soon do in prose. Where none of these is found, as in a line
// without spaces, the anchor is where a segment would be cut by bytes, and the rows after it may
// start elsewhere than the whole line's.
void TTextPane::FindAnchor(TShownLine& Shown, std::size_t Run) const {
    const std::string_view Bytes = Shown.Bytes;
    const std::size_t Place = CharacterAt(Bytes, Shown.Runs[Run].Place);
    TRun& Found = Shown.Runs[Run];
    Found.Anchor = RepeatedRow(Shown, Run, Place);
    Found.DependsTo = Found.Anchor + Shown.Cycle;
    if (Found.Anchor == 0) Found.Anchor = WideWordAfter(Bytes, Place, Found.DependsTo);
    // Where the bytes repeat a short piece all through the window, rows from two places keep
    // their distance and never meet: that is not looked for.
    const std::string_view Window = Bytes.substr(Place, AnchorWindow);
    const std::size_t Period = ShortPeriod(Window.substr(0, 1024));
    const bool Meets = Found.Anchor == 0 && !(Period > 0 && Repeats(Window, Period));
    // Rows meet within a few rows in most texts: a short layout first, a long one where not.
    for (const std::size_t Reach : {AnchorWindow / 8, AnchorWindow}) {
        if (!Meets || Found.Anchor != 0) break;
        const std::size_t Limit = CharacterAt(Bytes, Place + Reach);
        // Rows from a place a few rows before, and from places a quarter of a row apart after
        // it, each until it meets those: the anchor is where the last of them has met them.
        const std::size_t Early = CharacterBefore(Bytes, Place - std::min(Place, SegmentBytes / 4));
        const std::vector<std::size_t> One = RowStartsIn(Shown, Bytes, Early, Limit);
        const auto First = std::lower_bound(One.begin(), One.end(), Place);
        if (First == One.end() || std::next(First) == One.end()) continue;
        std::size_t Met = Place;
        for (const std::size_t Quarter : {0, 1, 2, 3}) {
            const std::size_t Other =
                CharacterAt(Bytes, *First + (*std::next(First) - *First) * Quarter / 4 +
                                       (Quarter == 0 ? 1 : 0));
            if (Other <= *First || Other >= *std::next(First)) continue;
            const std::vector<std::size_t> Two = RowStartsIn(Shown, Bytes, Other, Limit);
            auto A = First, B = Two.begin();
            while (A != One.end() && B != Two.end() && *A != *B)
                ++(*A < *B ? A : B);
            if (A == One.end() || B == Two.end()) {
                Met = 0;
                break;
            }
            Met = std::max(Met, *A);
        }
        if (Met <= Place) continue;
        const auto After = std::upper_bound(One.begin(), One.end(), Met);
        Found.Anchor = Met;
        Found.DependsTo = After != One.end() ? *After : Limit;
    }
    if (Found.Anchor == 0) {
        Found.Anchor = SegmentBreak(Bytes, Place - SegmentBytes);
        Found.DependsTo = Found.Anchor + 8;
    }
    Found.Found = true;
    Found.Starts.assign(1, Found.Anchor);
    Found.Rows.assign(1, 0);
    Found.Layouts.clear();
    Found.Layouts.resize(1);
    Found.Ended = false;
}

std::size_t TTextPane::SegmentFrom(TShownLine& Shown, std::size_t Segment) const {
    return RunAt(Shown, RunOf(Segment)).Starts[IndexOf(Segment)];
}

// Where a segment whose end is known ends.
std::size_t TTextPane::SegmentTo(TShownLine& Shown, std::size_t Segment) const {
    const TRun& Run = RunAt(Shown, RunOf(Segment));
    const std::size_t Index = IndexOf(Segment);
    return Index + 1 < Run.Starts.size() ? Run.Starts[Index + 1] : RunEnd(Shown, RunOf(Segment));
}

// The segment after Segment, which has one.
std::size_t TTextPane::NextSegment(std::size_t Line, std::size_t Segment) const {
    TShownLine& Shown = ShownEntry(Line);
    CutUpTo(Shown, Segment);
    return IndexOf(Segment) + 1 < Shown.Runs[RunOf(Segment)].Starts.size()
               ? Segment + 1
               : SegmentId(RunOf(Segment) + 1, 0);
}

// The segment before Segment, which is not the line's first.
std::size_t TTextPane::PreviousSegment(std::size_t Line, std::size_t Segment) const {
    if (IndexOf(Segment) > 0) return Segment - 1;
    TShownLine& Shown = ShownEntry(Line);
    const std::size_t Run = RunOf(Segment) - 1;
    while (!RunAt(Shown, Run).Ended)
        CutSegment(Shown, Run);
    return SegmentId(Run, Shown.Runs[Run].Starts.size() - 1);
}

std::size_t TTextPane::LastSegment(std::size_t Line) const {
    TShownLine& Shown = ShownEntry(Line);
    const std::size_t Run = Shown.Runs.size() - 1;
    while (!RunAt(Shown, Run).Ended)
        CutSegment(Shown, Run);
    return SegmentId(Run, Shown.Runs[Run].Starts.size() - 1);
}

// The starts of the rows that one layout of the whole line has after From, as far as the bytes
// from From up to To decide them: the last row's start is left out unless To is the line's end.
std::vector<std::size_t> TTextPane::RowStartsIn(const TShownLine& Shown, std::string_view Bytes,
                                                std::size_t From, std::size_t To) const {
    QTextLayout Laid(DisplayText(Bytes.substr(From, To - From)), font());
    Laid.setTextOption(RowOption(Shown.RightToLeft));
    Laid.beginLayout();
    for (QTextLine Row = Laid.createLine(); Row.isValid(); Row = Laid.createLine())
        Row.setLineWidth(LayoutWidth());
    Laid.endLayout();
    LaidOutUnits += static_cast<std::uint64_t>(Laid.text().size());
    std::vector<std::size_t> Starts;
    const int Kept = Laid.lineCount() - (To < Bytes.size() ? 1 : 0);
    std::size_t At = From;
    int Units = 0;
    for (int I = 1; I < Kept; ++I) {
        const int Wanted = Laid.lineAt(I).textStart();
        while (At < To && Units < Wanted) {
            Units += static_cast<unsigned char>(Bytes[At]) >= 0xF0 ? 2 : 1;
            At = CharacterAt(Bytes.substr(0, To), At + 1);
        }
        Starts.push_back(At);
    }
    return Starts;
}

// Finds where the last segment known of a run ends: at the run's end, or at a row's start.
void TTextPane::CutSegment(TShownLine& Shown, std::size_t RunIndex) const {
    // The next run's anchor is looked for once a segment may reach where it is looked for.
    const std::size_t From = Shown.Runs[RunIndex].Starts.back();
    const std::size_t Next =
        RunIndex + 1 < Shown.Runs.size() ? Shown.Runs[RunIndex + 1].Place : Shown.Bytes.size();
    const std::size_t End = From + MaxSegment < Next ? Next : RunEnd(Shown, RunIndex);
    TRun& Run = Shown.Runs[RunIndex];
    if (End - From <= MaxSegment) {
        Run.Ended = true;
        return;
    }
    const std::string_view Bytes = std::string_view(Shown.Bytes).substr(0, End);
    const std::vector<std::size_t> Rows =
        RowStartsIn(Shown, Bytes, From, CharacterAt(Bytes, From + FlowWindow));
    // Rows as wide as the window, where it has too few to tell: a cut by bytes.
    const std::size_t Cut = Rows.empty() ? SegmentBreak(Bytes, From) : Rows.back();
    Run.Rows.back() = static_cast<int>(Rows.size());
    Run.Starts.push_back(Cut);
    Run.Rows.push_back(0);
    Run.Layouts.emplace_back();
}

void TTextPane::CutUpTo(TShownLine& Shown, std::size_t Segment) const {
    const TRun& Run = RunAt(Shown, RunOf(Segment));
    while (!Run.Ended && Run.Starts.size() <= IndexOf(Segment) + 1)
        CutSegment(Shown, RunOf(Segment));
}

bool TTextPane::HasSegmentAfter(std::size_t Line, std::size_t Segment) const {
    TShownLine& Shown = ShownEntry(Line);
    CutUpTo(Shown, Segment);
    return IndexOf(Segment) + 1 < Shown.Runs[RunOf(Segment)].Starts.size() ||
           RunOf(Segment) + 1 < Shown.Runs.size();
}

// Segment, or the line's last segment where it has fewer.
std::size_t TTextPane::ClampSegment(std::size_t Line, std::size_t Segment) const {
    TShownLine& Shown = ShownEntry(Line);
    if (RunOf(Segment) >= Shown.Runs.size()) return LastSegment(Line);
    CutUpTo(Shown, Segment);
    return SegmentId(RunOf(Segment),
                     std::min(IndexOf(Segment), Shown.Runs[RunOf(Segment)].Starts.size() - 1));
}

const TTextPane::TShownLine& TTextPane::ShownLine(std::size_t Line) const {
    return ShownEntry(Line);
}

std::unique_ptr<QTextLayout> TTextPane::MakeLayout(TShownLine& Shown, std::size_t Line,
                                                   std::size_t Segment) const {
    const std::size_t From = SegmentFrom(Shown, Segment), To = SegmentTo(Shown, Segment);
    auto Laid = std::make_unique<QTextLayout>(
        DisplayText(std::string_view(Shown.Bytes).substr(From, To - From)), font());
    Laid->setTextOption(RowOption(Shown.RightToLeft));
    Laid->setCacheEnabled(true);
    if (!Preedit.isEmpty() && Line == Text.LineOf(Caret) && Segment == SegmentOf(Caret)) {
        const int At = SegmentColumn(Caret);
        Laid->setPreeditArea(At, Preedit);
        QList<QTextLayout::FormatRange> Formats = PreeditFormats;
        for (QTextLayout::FormatRange& Range : Formats)
            Range.start += At;
        Laid->setFormats(Formats);
    }
    Laid->beginLayout();
    qreal Y = 0;
    for (QTextLine Row = Laid->createLine(); Row.isValid(); Row = Laid->createLine()) {
        Row.setLineWidth(LayoutWidth());
        Row.setPosition({0, Y});
        Y += Row.height();
    }
    Laid->endLayout();
    LaidOutUnits += static_cast<std::uint64_t>(Laid->text().size());
    return Laid;
}

const QTextLayout& TTextPane::Layout(std::size_t Line, std::size_t Segment) const {
    TShownLine& Shown = ShownEntry(Line);
    CutUpTo(Shown, Segment);
    TRun& Run = Shown.Runs[RunOf(Segment)];
    std::unique_ptr<QTextLayout>& Laid = Run.Layouts[IndexOf(Segment)];
    if (!Laid) {
        Laid = MakeLayout(Shown, Line, Segment);
        Run.Rows[IndexOf(Segment)] = Laid->lineCount();
        ++LayoutsHeld;
    }
    return *Laid;
}

std::size_t TTextPane::SegmentOf(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos), At = Pos - Text.LineStart(Line);
    TShownLine& Shown = ShownEntry(Line);
    const std::size_t RunIndex = RunIndexAt(Shown, At);
    const TRun& Run = Shown.Runs[RunIndex];
    while (!Run.Ended && Run.Starts.back() <= At)
        CutSegment(Shown, RunIndex);
    const auto After = std::upper_bound(Run.Starts.begin(), Run.Starts.end(), At);
    return SegmentId(RunIndex, static_cast<std::size_t>(After - Run.Starts.begin()) - 1);
}

std::size_t TTextPane::SegmentStart(std::size_t Line, std::size_t Segment) const {
    return Text.LineStart(Line) + SegmentFrom(ShownEntry(Line), Segment);
}

std::size_t TTextPane::SegmentEnd(std::size_t Line, std::size_t Segment) const {
    TShownLine& Shown = ShownEntry(Line);
    CutUpTo(Shown, Segment);
    return Text.LineStart(Line) + SegmentTo(Shown, Segment);
}

int TTextPane::SegmentColumn(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos);
    TShownLine& Shown = ShownEntry(Line);
    const std::size_t From = SegmentFrom(Shown, SegmentOf(Pos));
    return Utf16Length(
        std::string_view(Shown.Bytes).substr(From, Pos - Text.LineStart(Line) - From));
}

std::size_t TTextPane::SegmentPosition(std::size_t Line, std::size_t Segment, int Utf16) const {
    TShownLine& Shown = ShownEntry(Line);
    CutUpTo(Shown, Segment);
    const std::size_t End = SegmentTo(Shown, Segment);
    std::size_t At = SegmentFrom(Shown, Segment);
    for (int Units = 0; At < End && Units < Utf16;) {
        Units += static_cast<unsigned char>(Shown.Bytes[At]) >= 0xF0 ? 2 : 1;
        ++At;
        while (At < End && IsContinuation(Shown.Bytes[At]))
            ++At;
    }
    return Text.LineStart(Line) + At;
}

int TTextPane::Column(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos);
    const std::string& Bytes = ShownLine(Line).Bytes;
    return Utf16Length(std::string_view(Bytes).substr(0, Pos - Text.LineStart(Line)));
}

std::size_t TTextPane::ByteOffset(std::size_t Line, int Utf16) const {
    const std::string& Bytes = ShownLine(Line).Bytes;
    std::size_t At = 0;
    for (int Units = 0; At < Bytes.size() && Units < Utf16;) {
        Units += static_cast<unsigned char>(Bytes[At]) >= 0xF0 ? 2 : 1;
        ++At;
        while (At < Bytes.size() && IsContinuation(Bytes[At]))
            ++At;
    }
    return Text.LineStart(Line) + At;
}

// An edit inside one line that leaves the line count as it was: the segments before and after
// it keep their layouts, and only the one it falls in (or those it removed) is laid out again.
// In a line of runs, the runs after the edit move with their bytes, and the run it falls in is
// parted where it has grown long.
void TTextPane::PatchLine(std::size_t Line, std::size_t From, std::size_t Count,
                          std::string_view Inserted) {
    const auto Found = ShownLines.find(Line);
    if (Found == ShownLines.end()) return;
    TShownLine& Shown = Found->second;
    std::vector<TRun>& Runs = Shown.Runs;
    const std::size_t Size = Shown.Bytes.size() - Count + Inserted.size();
    if (Runs.size() > 1 && RunCount(Size) == 1) {
        ShownLines.erase(Found);
        return;
    }
    const auto Moved = [&](std::size_t At) { return At - Count + Inserted.size(); };
    const auto ByPlace = [](std::size_t Byte, const TRun& After) { return Byte < After.Place; };
    const auto NotFound = [](std::size_t Place) {
        TRun Unknown;
        Unknown.Place = Place;
        return Unknown;
    };
    const auto Run = static_cast<std::size_t>(
        std::upper_bound(Runs.begin(), Runs.end(), From, ByPlace) - Runs.begin() - 1);
    // A delete to the line's end can leave the last run fewer bytes than its anchor is looked
    // for in: it goes, and the run before takes its bytes, as a loaded line's last run would.
    const bool Last = Run + 1 == Runs.size() || Runs.back().Place < From + Count;
    const bool Dropped = Run > 0 && Last && Runs[Run].Place + AnchorWindow + MaxSegment > Size;
    // An edit in the bytes an anchor was found from: it is looked for again, and the run before
    // takes the bytes up to it.
    if (Dropped || (Run > 0 && Runs[Run].Found && From < Runs[Run].DependsTo))
        Runs[Run] = NotFound(Runs[Run].Place);
    // The run whose segments the edit falls in, where one has any: none where neither the run
    // of the edit nor the one before has been found.
    const std::size_t Patched =
        Dropped || (!Runs[Run].Found && Run > 0 && Runs[Run - 1].Found) ? Run - 1 : Run;
    // Where that run ends, as it ends once the edit is made, where that is known.
    std::size_t OldEnd = std::string::npos;
    if (Patched + 1 == Runs.size())
        OldEnd = Size;
    else if (Runs[Patched + 1].Found && Runs[Patched + 1].Anchor >= From + Count)
        OldEnd = Moved(Runs[Patched + 1].Anchor);
    const auto Gone = Runs.begin() + static_cast<std::ptrdiff_t>(Dropped ? Run : Run + 1);
    const auto Kept = Runs.erase(Gone, std::find_if(Gone, Runs.end(), [&](const TRun& Next) {
                                     return Next.Place >= From + Count;
                                 }));
    for (auto After = Kept; After != Runs.end(); ++After) {
        After->Place = Moved(After->Place);
        After->Anchor = Moved(After->Anchor);
        After->DependsTo = Moved(After->DependsTo);
        for (std::size_t& Start : After->Starts)
            Start = Moved(Start);
    }
    Shown.Bytes.replace(From, Count, Inserted);
    Shown.Cycle = 0;
    // An edit up to the first strong character can turn the line's direction, and every row.
    if (From <= Shown.Strong) {
        const auto [Strong, RightToLeft] = FirstStrong(Shown.Bytes);
        if (RightToLeft != Shown.RightToLeft) {
            ShownLines.erase(Found);
            return;
        }
        Shown.Strong = Strong;
    }
    // A run grown past two runs' length is parted, and one shrunk to a quarter joins the next.
    const auto PlaceAfter = [&](std::size_t Index) {
        return Index + 1 < Runs.size() ? Runs[Index + 1].Place : Size;
    };
    if (RunCount(Size) > 1 && PlaceAfter(Patched) - Runs[Patched].Place > 2 * RunBytes) {
        const std::size_t Last = std::min(PlaceAfter(Patched), Size - AnchorWindow - MaxSegment);
        std::vector<TRun> Parts;
        for (std::size_t Place = Runs[Patched].Place + RunBytes; Place + RunBytes / 2 <= Last;
             Place += RunBytes)
            Parts.push_back(NotFound(Place));
        Runs.insert(Runs.begin() + static_cast<std::ptrdiff_t>(Patched) + 1,
                    std::make_move_iterator(Parts.begin()), std::make_move_iterator(Parts.end()));
    } else if (Patched + 1 < Runs.size() &&
               PlaceAfter(Patched) - Runs[Patched].Place < RunBytes / 4) {
        Runs.erase(Runs.begin() + static_cast<std::ptrdiff_t>(Patched) + 1);
    }
    if (!Runs[Patched].Found) return;
    const std::size_t End = RunEnd(Shown, Patched);
    // Where the run was parted before the edit, the edit is in a run found anew.
    if (From < End || Patched + 1 == Runs.size())
        PatchRun(Shown, Patched, From, Count, Inserted.size(), End);
    if (OldEnd == End) return;
    // The run ends elsewhere now: its segments from there on go, and its last is cut again.
    TRun& Cut = Runs[Patched];
    while (Cut.Starts.size() > 1 && Cut.Starts.back() >= End) {
        Cut.Starts.pop_back();
        Cut.Rows.pop_back();
        Cut.Layouts.pop_back();
    }
    Cut.Rows.back() = 0;
    Cut.Layouts.back().reset();
    Cut.Ended = End - Cut.Starts.back() <= MaxSegment;
}

// The edit, made in the line's bytes already, in the segments of a run that now ends at End.
void TTextPane::PatchRun(TShownLine& Shown, std::size_t RunIndex, std::size_t From,
                         std::size_t Count, std::size_t Inserted, std::size_t End) {
    TRun& Run = Shown.Runs[RunIndex];
    std::vector<std::size_t>& Starts = Run.Starts;
    const auto SegmentAt = [&](std::size_t At) {
        return static_cast<std::size_t>(std::upper_bound(Starts.begin(), Starts.end(), At) -
                                        Starts.begin()) -
               1;
    };
    const std::size_t First = SegmentAt(From);
    const std::size_t Last = Count > 0 ? SegmentAt(From + Count - 1) : First;
    const auto Moved = [&](std::size_t At) { return At - Count + Inserted; };
    // The row before a segment ends where it does for the first word after it: an edit up to
    // the end of the segment's first row may move that end.
    std::size_t FirstRowEnd = Starts[First] + SegmentBytes;
    if (const std::unique_ptr<QTextLayout>& Laid = Run.Layouts[First];
        Laid && Laid->lineCount() > 1)
        FirstRowEnd = BytesOfUnits(Shown.Bytes, Starts[First], Laid->lineAt(1).textStart());
    const std::size_t LastEnd = Last + 1 < Starts.size() ? Moved(Starts[Last + 1]) : End;
    const auto Gone = static_cast<std::ptrdiff_t>(Last - First);
    const auto After = static_cast<std::ptrdiff_t>(First) + 1;
    Starts.erase(Starts.begin() + After, Starts.begin() + After + Gone);
    Run.Rows.erase(Run.Rows.begin() + After, Run.Rows.begin() + After + Gone);
    Run.Layouts.erase(Run.Layouts.begin() + After, Run.Layouts.begin() + After + Gone);
    for (std::size_t I = First + 1; I < Starts.size(); ++I)
        Starts[I] = Moved(Starts[I]);
    Run.Rows[First] = 0;
    Run.Layouts[First].reset();
    if (LastEnd == Starts[First] && Starts.size() > 1) { // emptied: no segment shows nothing
        const auto At = static_cast<std::ptrdiff_t>(First);
        Starts.erase(Starts.begin() + At);
        Run.Rows.erase(Run.Rows.begin() + At);
        Run.Layouts.erase(Run.Layouts.begin() + At);
        Starts.front() = Run.Anchor;
        if (First == Starts.size()) Run.Ended = End - Starts.back() <= MaxSegment;
        return;
    }
    Reflow(Shown, RunIndex, First > 0 && From <= FirstRowEnd ? First - 1 : First, From + Inserted);
}

// After an edit that ends at EditEnd, the run's segments from Segment on are cut again in
// order, as a fresh layout cuts them, until a row starts where one of the old segments after
// the edit starts: from there on the rows are as they were. The segment before the edit is cut
// again too, as its last row may take what the edit left of the first word after it. In a text
// whose rows never meet again (one without spaces), the run is cut again to its end, or as far
// as it was cut.
void TTextPane::Reflow(TShownLine& Shown, std::size_t RunIndex, std::size_t Segment,
                       std::size_t EditEnd) {
    const std::size_t End = RunEnd(Shown, RunIndex);
    const std::string_view Bytes = std::string_view(Shown.Bytes).substr(0, End);
    TRun& Run = Shown.Runs[RunIndex];
    const auto Kept = static_cast<std::ptrdiff_t>(Segment) + 1;
    const auto OldFirst =
        std::lower_bound(Run.Starts.begin() + Kept, Run.Starts.end(), EditEnd) - Run.Starts.begin();
    std::vector<std::size_t> OldStarts(Run.Starts.begin() + OldFirst, Run.Starts.end());
    std::vector<int> OldRows(Run.Rows.begin() + OldFirst, Run.Rows.end());
    std::vector<std::unique_ptr<QTextLayout>> OldLayouts;
    for (auto Laid = Run.Layouts.begin() + OldFirst; Laid != Run.Layouts.end(); ++Laid)
        OldLayouts.push_back(std::move(*Laid));
    const bool WasEnded = Run.Ended;
    Run.Starts.erase(Run.Starts.begin() + Kept, Run.Starts.end());
    Run.Rows.erase(Run.Rows.begin() + Kept, Run.Rows.end());
    Run.Layouts.erase(Run.Layouts.begin() + Kept, Run.Layouts.end());
    Run.Rows.back() = 0;
    Run.Layouts.back().reset();
    Run.Ended = false;
    for (std::size_t Next = 0;;) {
        const std::size_t From = Run.Starts.back();
        while (Next < OldStarts.size() && OldStarts[Next] <= From)
            ++Next;
        if (End - From <= MaxSegment) {
            Run.Ended = true;
            return;
        }
        if (Next == OldStarts.size() && !WasEnded && From >= EditEnd) return;
        const std::vector<std::size_t> Rows =
            RowStartsIn(Shown, Bytes, From, CharacterAt(Bytes, From + FlowWindow));
        const std::size_t Cut = Rows.empty() ? SegmentBreak(Bytes, From) : Rows.back();
        for (std::size_t Old = Next; Old < OldStarts.size() && OldStarts[Old] <= Cut; ++Old) {
            const auto Met = std::lower_bound(Rows.begin(), Rows.end(), OldStarts[Old]);
            if (Met == Rows.end() || *Met != OldStarts[Old]) continue;
            Run.Rows.back() = static_cast<int>(Met - Rows.begin()) + 1;
            const auto Rest = static_cast<std::ptrdiff_t>(Old);
            Run.Starts.insert(Run.Starts.end(), OldStarts.begin() + Rest, OldStarts.end());
            Run.Rows.insert(Run.Rows.end(), OldRows.begin() + Rest, OldRows.end());
            for (auto Laid = OldLayouts.begin() + Rest; Laid != OldLayouts.end(); ++Laid)
                Run.Layouts.push_back(std::move(*Laid));
            Run.Ended = WasEnded;
            return;
        }
        Run.Rows.back() = static_cast<int>(Rows.size());
        Run.Starts.push_back(Cut);
        Run.Rows.push_back(0);
        Run.Layouts.emplace_back();
    }
}

// After an edit that changed lines First to Last: those go, and the lines after them move by
// Added.
void TTextPane::MoveLines(std::size_t First, std::size_t Last, std::ptrdiff_t Added) {
    ShownLines.erase(ShownLines.lower_bound(First), ShownLines.upper_bound(Last));
    if (Added == 0) return;
    std::map<std::size_t, TShownLine> Moved;
    for (auto Entry = ShownLines.upper_bound(Last); Entry != ShownLines.end();) {
        auto Node = ShownLines.extract(Entry++);
        Node.key() = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(Node.key()) + Added);
        Moved.insert(std::move(Node));
    }
    ShownLines.merge(Moved);
}

void TTextPane::FindLongLines() {
    LongLines.clear();
    for (const std::size_t Line : Text.LinesLongerThan(MaxSegment))
        LongLines.push_back({Line, 0});
}

// After an edit that replaced lines First to Last with Last + Added - First + 1 lines.
void TTextPane::UpdateLongLines(std::size_t First, std::size_t Last, std::ptrdiff_t Added) {
    const auto ByLine = [](const TLongLine& Long, std::size_t Line) { return Long.Line < Line; };
    const auto From = std::lower_bound(LongLines.begin(), LongLines.end(), First, ByLine);
    const auto To = std::lower_bound(From, LongLines.end(), Last + 1, ByLine);
    for (auto After = To; After != LongLines.end(); ++After)
        After->Line = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(After->Line) + Added);
    std::vector<TLongLine> Now;
    const auto NewLast = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(Last) + Added);
    for (std::size_t Line = First; Line <= NewLast && Line < Text.LineCount(); ++Line)
        if (Text.LineEnd(Line) - Text.LineStart(Line) > MaxSegment) Now.push_back({Line, 0});
    const auto At = LongLines.erase(From, To);
    LongLines.insert(At, Now.begin(), Now.end());
}

// A line of one run has its rows counted; the rows of a line of runs are guessed where they are
// not laid out yet, so that no move into it lays out more than a run.
bool TTextPane::InRuns(std::size_t Line) const {
    if (const auto Found = ShownLines.find(Line); Found != ShownLines.end())
        return Found->second.Runs.size() > 1;
    return RunCount(Text.LineEnd(Line) - Text.LineStart(Line)) > 1;
}

// The rows of all the segments of a line of one run, each laid out once to count them; the
// layouts of those out of view are not kept.
std::size_t TTextPane::CountRows(std::size_t Line) const {
    TShownLine& Shown = ShownEntry(Line);
    TRun& Run = Shown.Runs.front();
    while (!Run.Ended)
        CutSegment(Shown, 0);
    std::size_t Rows = 0;
    for (std::size_t Segment = 0; Segment < Run.Starts.size(); ++Segment) {
        if (Run.Rows[Segment] == 0)
            Run.Rows[Segment] = MakeLayout(Shown, Line, Segment)->lineCount();
        Rows += static_cast<std::size_t>(Run.Rows[Segment]);
    }
    return Rows;
}

// The bytes a row of the line holds, from the rows laid out, or from the font until there are
// any. Once a few segments' worth are, it stays, so that the guesses move no more as the view
// goes on.
double TTextPane::BytesPerRow(TShownLine& Shown) const {
    if (Shown.BytesPerRow > 0) return Shown.BytesPerRow;
    std::size_t Bytes = 0, Rows = 0;
    for (const TRun& Run : Shown.Runs) {
        for (std::size_t Segment = 0; Segment + 1 < Run.Starts.size(); ++Segment) {
            if (Run.Rows[Segment] == 0) continue;
            Bytes += Run.Starts[Segment + 1] - Run.Starts[Segment];
            Rows += static_cast<std::size_t>(Run.Rows[Segment]);
        }
    }
    if (Rows == 0)
        return std::max(1, LayoutWidth() / std::max(1, fontMetrics().averageCharWidth()));
    const double PerRow = static_cast<double>(Bytes) / static_cast<double>(Rows);
    if (Bytes >= 4 * SegmentBytes) Shown.BytesPerRow = PerRow;
    return PerRow;
}

// The rows of a run: those of its segments laid out from its anchor on, and a guess for the
// rest of its bytes. A run not yet found has the bytes from its place to the next one's.
double TTextPane::RunRows(TShownLine& Shown, std::size_t RunIndex) const {
    const auto Place = [&](std::size_t Run) {
        if (Run >= Shown.Runs.size()) return Shown.Bytes.size();
        return Shown.Runs[Run].Found ? Shown.Runs[Run].Anchor : Shown.Runs[Run].Place;
    };
    const std::size_t To = Place(RunIndex + 1);
    const TRun& Run = Shown.Runs[RunIndex];
    std::size_t Known = Place(RunIndex);
    double Rows = 0;
    for (std::size_t Segment = 0; Run.Found && Segment < Run.Starts.size(); ++Segment) {
        if (Run.Rows[Segment] == 0) break;
        if (Segment + 1 == Run.Starts.size() && !Run.Ended) break;
        Rows += Run.Rows[Segment];
        Known = Segment + 1 < Run.Starts.size() ? Run.Starts[Segment + 1] : To;
    }
    return Rows + static_cast<double>(To - std::min(To, Known)) / BytesPerRow(Shown);
}

std::size_t TTextPane::RowInLine(TRow Row) const {
    if (Row.Segment == 0) return static_cast<std::size_t>(Row.Row);
    if (!InRuns(Row.Line)) {
        CountRows(Row.Line);
        const std::vector<int>& Rows = ShownLine(Row.Line).Runs.front().Rows;
        return static_cast<std::size_t>(std::accumulate(
            Rows.begin(), Rows.begin() + static_cast<std::ptrdiff_t>(Row.Segment), Row.Row));
    }
    TShownLine& Shown = ShownEntry(Row.Line);
    double Before = 0;
    for (std::size_t Run = 0; Run < RunOf(Row.Segment); ++Run)
        Before += RunRows(Shown, Run);
    auto Rows = static_cast<std::size_t>(Before) + static_cast<std::size_t>(Row.Row);
    for (std::size_t Segment = SegmentId(RunOf(Row.Segment), 0); Segment < Row.Segment; ++Segment)
        Rows += static_cast<std::size_t>(RowCount(Row.Line, Segment));
    return Rows;
}

TTextPane::TRow TTextPane::RowFromLine(std::size_t Line, std::size_t Rows) const {
    if (!InRuns(Line)) {
        CountRows(Line);
        const std::vector<int>& Counts = ShownLine(Line).Runs.front().Rows;
        TRow Row{Line, 0, 0};
        while (Row.Segment + 1 < Counts.size() &&
               Rows >= static_cast<std::size_t>(Counts[Row.Segment])) {
            Rows -= static_cast<std::size_t>(Counts[Row.Segment]);
            ++Row.Segment;
        }
        Row.Row = static_cast<int>(
            std::min<std::size_t>(Rows, static_cast<std::size_t>(Counts[Row.Segment]) - 1));
        return Row;
    }
    // Past the runs whose rows come before, as RowInLine counts them; then by the rows of the
    // run it is in, as they are laid out.
    TShownLine& Shown = ShownEntry(Line);
    std::size_t RunIndex = 0;
    for (double Left = static_cast<double>(Rows);; ++RunIndex) {
        const double InRun = RunRows(Shown, RunIndex);
        if (RunIndex + 1 == Shown.Runs.size() || Left < InRun) {
            Rows = static_cast<std::size_t>(Left);
            break;
        }
        Left -= InRun;
    }
    for (std::size_t Segment = SegmentId(RunIndex, 0);; ++Segment) {
        const auto Count = static_cast<std::size_t>(RowCount(Line, Segment));
        if (Rows < Count || IndexOf(Segment) + 1 == RunAt(Shown, RunIndex).Starts.size())
            return {Line, Segment, static_cast<int>(std::min(Rows, Count - 1))};
        Rows -= Count;
    }
}

// The scroll bar counts lines of text, as a plain text editor's does, and the rows of lines too
// long for one segment, so that it moves through those a row at a time.
// A long line's rows are counted once the view is in it, and guessed from its length until
// then, as a plain text editor counts the lines it has not laid out yet as one row each: a text
// of many long lines is not laid out all through to be shown. A line of runs has its rows
// guessed where they are not laid out, even with the view in it.
std::size_t TTextPane::BarValue(TRow Top) const {
    std::size_t Value = Top.Line;
    for (TLongLine& Long : LongLines) {
        if (Long.Line > Top.Line) break;
        if (Long.Line == Top.Line) {
            if (!InRuns(Long.Line)) Long.Rows = CountRows(Long.Line);
            return Value + RowInLine(Top);
        }
        Value += LongRows(Long) - 1;
    }
    return Value;
}

TTextPane::TRow TTextPane::BarTop(std::size_t Value) const {
    if (Value >= BarMaximum()) return LastTop();
    std::size_t Extra = 0;
    for (TLongLine& Long : LongLines) {
        if (Value < Long.Line + Extra) break;
        if (Value < Long.Line + Extra + LongRows(Long)) {
            if (!InRuns(Long.Line)) Long.Rows = CountRows(Long.Line);
            return RowFromLine(Long.Line, Value - Long.Line - Extra);
        }
        Extra += LongRows(Long) - 1;
    }
    return {std::min(Value - Extra, Text.LineCount() - 1), 0, 0};
}

std::size_t TTextPane::LongRows(TLongLine& Long) const {
    if (InRuns(Long.Line)) {
        // What is known of its rows, kept while its layouts are not.
        if (const auto Found = ShownLines.find(Long.Line); Found != ShownLines.end()) {
            double Rows = 0;
            for (std::size_t Run = 0; Run < Found->second.Runs.size(); ++Run)
                Rows += RunRows(Found->second, Run);
            Long.Rows = static_cast<std::size_t>(std::ceil(Rows));
        }
    }
    if (Long.Rows > 0) return Long.Rows;
    const std::size_t Bytes = Text.LineEnd(Long.Line) - Text.LineStart(Long.Line);
    const auto PerRow = static_cast<std::size_t>(
        std::max(1, LayoutWidth() / std::max(1, fontMetrics().averageCharWidth())));
    return std::max<std::size_t>(1, Bytes / PerRow);
}

// The bar's maximum stands for the last top row, and for the line after it when that row is
// inside a wrapped line that has no places of its own for its rows.
std::size_t TTextPane::BarMaximum() const {
    const TRow Last = LastTop();
    const std::size_t Value = BarValue(Last);
    return Value +
           ((Last.Row > 0 || Last.Segment > 0) && Value == BarValue({Last.Line, 0, 0}) ? 1 : 0);
}

int TTextPane::RowCount(std::size_t Line, std::size_t Segment) const {
    TShownLine& Shown = ShownEntry(Line);
    CutUpTo(Shown, Segment);
    const TRun& Run = Shown.Runs[RunOf(Segment)];
    if (Run.Rows[IndexOf(Segment)] > 0) return Run.Rows[IndexOf(Segment)];
    return Layout(Line, Segment).lineCount();
}

qreal TTextPane::RowHeight(TRow Row) const {
    return Layout(Row).lineAt(Row.Row).height();
}

bool TTextPane::NextRow(TRow& Row) const {
    if (Row.Row + 1 < RowCount(Row.Line, Row.Segment)) {
        ++Row.Row;
    } else if (HasSegmentAfter(Row.Line, Row.Segment)) {
        Row.Segment = NextSegment(Row.Line, Row.Segment);
        Row.Row = 0;
    } else if (Row.Line + 1 < Text.LineCount()) {
        ++Row.Line;
        Row.Segment = 0;
        Row.Row = 0;
    } else {
        return false;
    }
    return true;
}

bool TTextPane::PreviousRow(TRow& Row) const {
    if (Row.Row > 0) {
        --Row.Row;
    } else if (Row.Segment > 0) {
        Row.Segment = PreviousSegment(Row.Line, Row.Segment);
        Row.Row = RowCount(Row.Line, Row.Segment) - 1;
    } else if (Row.Line > 0) {
        --Row.Line;
        Row.Segment = LastSegment(Row.Line);
        Row.Row = RowCount(Row.Line, Row.Segment) - 1;
    } else {
        return false;
    }
    return true;
}

TTextPane::TRow TTextPane::RowOf(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos), Segment = SegmentOf(Pos);
    const QTextLine VisualRow = Layout(Line, Segment).lineForTextPosition(SegmentColumn(Pos));
    return {Line, Segment,
            VisualRow.isValid() ? VisualRow.lineNumber() : RowCount(Line, Segment) - 1};
}

int TTextPane::TopLineRow() const {
    return static_cast<int>(RowInLine({TopLineIndex, TopSegment, TopRow}));
}

// The top row that shows the last row at the bottom: the view scrolls no further.
TTextPane::TRow TTextPane::LastTop() const {
    if (LastTopCache) return *LastTopCache;
    const std::size_t Line = Text.LineCount() - 1, Segment = LastSegment(Line);
    TRow Top{Line, Segment, RowCount(Line, Segment) - 1};
    qreal Used = RowHeight(Top);
    for (TRow Row = Top; PreviousRow(Row);) {
        Used += RowHeight(Row);
        if (Used > AreaHeight()) break;
        Top = Row;
    }
    LastTopCache = Top;
    return Top;
}

void TTextPane::SetTop(TRow Top) {
    // A row kept over an edit may name a segment that is gone.
    Top.Line = std::min(Top.Line, Text.LineCount() - 1);
    Top.Segment = ClampSegment(Top.Line, Top.Segment);
    Top.Row = std::min(Top.Row, RowCount(Top.Line, Top.Segment) - 1);
    Top = std::min(Top, LastTop());
    TopLineIndex = Top.Line;
    TopSegment = Top.Segment;
    TopRow = Top.Row;
    const std::size_t Value = Top == LastTop() ? BarMaximum() : BarValue(Top);
    // The range changes with the rows of long lines as they are counted.
    SettingScrollBar = true;
    verticalScrollBar()->setMaximum(static_cast<int>(std::min<std::size_t>(BarMaximum(), INT_MAX)));
    // A dragged slider stays under the mouse, where the rows of a long line are guessed.
    if (!verticalScrollBar()->isSliderDown())
        verticalScrollBar()->setValue(static_cast<int>(std::min<std::size_t>(Value, INT_MAX)));
    SettingScrollBar = false;
    viewport()->update();
}

void TTextPane::ScrollRows(int Rows) {
    TRow Top{TopLineIndex, TopSegment, TopRow};
    for (; Rows > 0 && Top < LastTop() && NextRow(Top); --Rows) {
    }
    for (; Rows < 0 && PreviousRow(Top); ++Rows) {
    }
    SetTop(Top);
}

void TTextPane::scrollContentsBy(int, int) {
    if (SettingScrollBar) return;
    SetTop(BarTop(static_cast<std::size_t>(verticalScrollBar()->value())));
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
    verticalScrollBar()->setRange(0,
                                  static_cast<int>(std::min<std::size_t>(BarMaximum(), INT_MAX)));
    verticalScrollBar()->setPageStep(PageRows());
    SettingScrollBar = false;
    const std::size_t Line = std::min(TopLineIndex, Text.LineCount() - 1);
    const std::size_t Segment = ClampSegment(Line, TopSegment);
    SetTop({Line, Segment, std::min(TopRow, RowCount(Line, Segment) - 1)});
}

int TTextPane::PageRows() const {
    return std::max(1, AreaHeight() / std::max(1, fontMetrics().lineSpacing()));
}

void TTextPane::EnsureCaretVisible() {
    const TRow Target = RowOf(Caret);
    const std::size_t TopLine = std::min(TopLineIndex, Text.LineCount() - 1);
    TRow Row{TopLine, ClampSegment(TopLine, TopSegment), TopRow};
    if (Target < Row) return SetTop(Target);
    // In view when it is reached from the top within the viewport's height.
    qreal Used = RowHeight(Row);
    while (Used <= AreaHeight()) {
        if (Row == Target) return;
        if (!NextRow(Row)) break;
        Used += RowHeight(Row);
    }
    // Otherwise it becomes the bottom row.
    TRow Top = Target;
    Used = RowHeight(Target);
    for (TRow Above = Target; PreviousRow(Above);) {
        Used += RowHeight(Above);
        if (Used > AreaHeight()) break;
        Top = Above;
    }
    SetTop(Top);
}

QRect TTextPane::CursorRect(std::size_t Pos) const {
    const TRow Target = RowOf(Pos);
    TRow Row{TopLineIndex, TopSegment, TopRow};
    if (Target < Row) return {};
    qreal Y = Margin;
    // Down to the segment of the target, a segment at a time.
    while (Row.Line != Target.Line || Row.Segment != Target.Segment) {
        const QTextLayout& Laid = Layout(Row);
        const QTextLine LastRow = Laid.lineAt(Laid.lineCount() - 1);
        Y += LastRow.y() + LastRow.height() - Laid.lineAt(Row.Row).y();
        Row.Row = RowCount(Row.Line, Row.Segment) - 1;
        if (Y > viewport()->height() || !NextRow(Row)) return {};
    }
    const QTextLayout& Laid = Layout(Target);
    const QTextLine VisualRow = Laid.lineAt(Target.Row);
    Y += VisualRow.y() - Laid.lineAt(Row.Row).y();
    if (Y > viewport()->height()) return {};
    int Col = SegmentColumn(Pos);
    if (Pos == Caret && !Preedit.isEmpty()) Col += PreeditCursor;
    const qreal X = Margin + VisualRow.cursorToX(Col);
    return QRectF(X, Y, 1, VisualRow.height()).toAlignedRect();
}

std::size_t TTextPane::PositionAt(QPoint Point) const {
    TRow Row{TopLineIndex, TopSegment, TopRow};
    qreal Y = Margin - Layout(Row).lineAt(Row.Row).y();
    for (;; Row.Row = 0) {
        const QTextLayout& Laid = Layout(Row);
        const QTextLine Last = Laid.lineAt(Laid.lineCount() - 1);
        const qreal Height = Last.y() + Last.height();
        const bool LastSegment =
            Row.Line + 1 == Text.LineCount() && !HasSegmentAfter(Row.Line, Row.Segment);
        if (Point.y() < Y + Height || LastSegment) {
            for (int I = 0; I < Laid.lineCount(); ++I) {
                const QTextLine VisualRow = Laid.lineAt(I);
                if (Point.y() < Y + VisualRow.y() + VisualRow.height() || I + 1 == Laid.lineCount())
                    return SegmentPosition(Row.Line, Row.Segment,
                                           VisualRow.xToCursor(Point.x() - Margin));
            }
        }
        Y += Height;
        if (HasSegmentAfter(Row.Line, Row.Segment)) {
            Row.Segment = NextSegment(Row.Line, Row.Segment);
        } else {
            ++Row.Line;
            Row.Segment = 0;
        }
    }
}

void TTextPane::paintEvent(QPaintEvent* Event) {
    TrimLayouts();
    QPainter Painter(viewport());
    // The rows above the top one, of a wrapped line, stay out of the margin.
    Painter.setClipRect(viewport()->rect().adjusted(0, Margin, 0, 0).intersected(Event->rect()));
    Painter.setPen(palette().text().color());
    const auto [First, Last] = std::minmax(Caret, Anchor);
    const std::size_t CaretLine = Text.LineOf(Caret), CaretSegment = SegmentOf(Caret);
    // A pane without the focus shows its selection in the inactive colours.
    const QPalette::ColorGroup Group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat Selected;
    Selected.setBackground(palette().brush(Group, QPalette::Highlight));
    Selected.setForeground(palette().brush(Group, QPalette::HighlightedText));
    TRow Row{TopLineIndex, TopSegment, TopRow};
    qreal Y = Margin - Layout(Row).lineAt(TopRow).y();
    const int Bottom = std::min(viewport()->height(), Event->rect().bottom() + 1);
    while (Y < Bottom) {
        const QTextLayout& Laid = Layout(Row);
        const QTextLine LastRow = Laid.lineAt(Laid.lineCount() - 1);
        const qreal Height = LastRow.y() + LastRow.height();
        // Only the segments that the paint reaches are drawn: a blink paints the caret alone.
        if (Y + Height > Event->rect().top()) {
            const std::size_t Start = SegmentStart(Row.Line, Row.Segment);
            const std::size_t End = SegmentEnd(Row.Line, Row.Segment);
            const bool LineLast = !HasSegmentAfter(Row.Line, Row.Segment);
            QList<QTextLayout::FormatRange> Selections;
            if (First < Last && (First < End || (LineLast && First == End)) && Last >= Start) {
                const int From = SegmentColumn(std::max(First, Start));
                const int To = std::min(Last, End) == End && !LineLast
                                   ? static_cast<int>(Laid.text().size())
                                   : SegmentColumn(std::min(Last, End));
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
                                SegmentColumn(Caret) + (Preedit.isEmpty() ? 0 : PreeditCursor));
        }
        Y += Height;
        if (HasSegmentAfter(Row.Line, Row.Segment)) {
            Row.Segment = NextSegment(Row.Line, Row.Segment);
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
    if (LayoutWidth() != LaidWidth) {
        LaidWidth = LayoutWidth();
        Invalidate();
    }
    LastTopCache.reset();
    UpdateScrollBar();
}

// Caret moves

void TTextPane::MoveCaret(std::size_t Pos, bool KeepAnchor) {
    TrimLayouts();
    Caret = std::min(Pos, Text.Size());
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
    const std::string_view Bytes = ShownLine(Line).Bytes;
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
    for (std::size_t Reach = SegmentBytes;; Reach *= 2) {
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
    if (Mode == QTextLayout::SkipWords && Text.LineEnd(Line) - Text.LineStart(Line) > MaxSegment)
        return WordMove(Pos, true);
    const std::size_t Segment = SegmentOf(Pos);
    return SegmentPosition(Line, Segment,
                           Layout(Line, Segment).nextCursorPosition(SegmentColumn(Pos), Mode));
}

std::size_t TTextPane::PreviousPosition(std::size_t Pos, QTextLayout::CursorMode Mode) const {
    const std::size_t Line = Text.LineOf(Pos);
    if (Pos <= Text.LineStart(Line)) return Line > 0 ? Text.LineEnd(Line - 1) : Pos;
    if (Mode == QTextLayout::SkipWords && Text.LineEnd(Line) - Text.LineStart(Line) > MaxSegment)
        return WordMove(Pos, false);
    // From a segment's start, the move is within the segment before.
    std::size_t Segment = SegmentOf(Pos);
    int Col = SegmentColumn(Pos);
    if (Pos == SegmentStart(Line, Segment)) {
        Segment = PreviousSegment(Line, Segment);
        Col = static_cast<int>(Layout(Line, Segment).text().size());
    }
    return SegmentPosition(Line, Segment, Layout(Line, Segment).previousCursorPosition(Col, Mode));
}

// The start or end of the visual row that shows Pos.
std::size_t TTextPane::RowEdge(std::size_t Pos, bool Start) const {
    const TRow Row = RowOf(Pos);
    const QTextLayout& Laid = Layout(Row);
    const QTextLine VisualRow = Laid.lineAt(Row.Row);
    int Col = VisualRow.textStart();
    if (!Start) {
        Col += VisualRow.textLength();
        // A wrapped row ends before the space it was broken at, or its end would be the next
        // row's start.
        if ((Row.Row + 1 < Laid.lineCount() || HasSegmentAfter(Row.Line, Row.Segment)) &&
            Col > VisualRow.textStart() && Laid.text().at(Col - 1).isSpace())
            --Col;
    }
    return SegmentPosition(Row.Line, Row.Segment, Col);
}

std::pair<std::size_t, std::size_t> TTextPane::DisplayRow(std::size_t Pos) const {
    const TRow Row = RowOf(CharacterStart(std::min(Pos, Text.Size())));
    const QTextLine Shown = Layout(Row).lineAt(Row.Row);
    return {SegmentPosition(Row.Line, Row.Segment, Shown.textStart()),
            SegmentPosition(Row.Line, Row.Segment, Shown.textStart() + Shown.textLength())};
}

// Rows visual rows down (up when negative), at the column that up and down keep.
std::size_t TTextPane::VerticalPosition(std::size_t Pos, int Rows) {
    TRow Row = RowOf(Pos);
    if (WantedX < 0) WantedX = Layout(Row).lineAt(Row.Row).cursorToX(SegmentColumn(Pos));
    for (; Rows > 0 && NextRow(Row); --Rows) {
    }
    for (; Rows < 0 && PreviousRow(Row); ++Rows) {
    }
    const QTextLayout& Laid = Layout(Row);
    int Col = Laid.lineAt(Row.Row).xToCursor(WantedX);
    // As on a row that wraps within one layout, the caret stays before the row's end, which
    // is where the next row starts.
    if (Row.Row + 1 == Laid.lineCount() && Col == Laid.text().size() &&
        HasSegmentAfter(Row.Line, Row.Segment))
        Col = Laid.previousCursorPosition(Col);
    return SegmentPosition(Row.Line, Row.Segment, Col);
}

// A word runs on over the ends of a long line's segments.
std::pair<std::size_t, std::size_t> TTextPane::WordAt(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos), Start = Text.LineStart(Line);
    const std::string_view Bytes = ShownLine(Line).Bytes;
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
