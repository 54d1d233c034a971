// The rows of a pane's lines: segments and runs of a line, found and laid out as they are asked
// for, the rows of lines, and the scroll bar's places for the rows of long lines.
#include "panelayout.h"

#include "panestrings.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <tuple>

namespace {

// The class's sizes, for the functions outside it too.
constexpr std::size_t SegmentBytes = TPaneLayout::SegmentBytes;
constexpr std::size_t MaxSegment = TPaneLayout::MaxSegment;
// Lines and their layouts are kept while the text and the width do not change; this many at
// most, so that a walk through a big text does not keep all it met.
constexpr std::size_t LinesKept = 512;
constexpr std::size_t LayoutsKept = 256;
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

// An anchor may be found from those of the runs before it, found as far as this many runs back:
// a longer chain would lay out the line up to there.
constexpr int ChainedAnchors = 2;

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

// Whether a row may end inside Bytes other than anywhere, as between two words.
bool HasBreak(std::string_view Bytes) {
    const QString Shown = DisplayText(Bytes);
    QTextBoundaryFinder Breaks(QTextBoundaryFinder::Line, Shown);
    const qsizetype Next = Breaks.toNextBoundary();
    return Next >= 0 && Next < Shown.size();
}

// How far Bytes, which repeat a piece of Period bytes at At, go on repeating it before At and
// after it: the first byte of the stretch, and the end of it.
std::size_t RepeatsFrom(std::string_view Bytes, std::size_t At, std::size_t Period) {
    constexpr std::size_t Block = 4096;
    while (At >= Block && std::memcmp(&Bytes[At - Block], &Bytes[At - Block + Period], Block) == 0)
        At -= Block;
    while (At > 0 && Bytes[At - 1] == Bytes[At - 1 + Period])
        --At;
    return At;
}
std::size_t RepeatsTo(std::string_view Bytes, std::size_t At, std::size_t Period) {
    constexpr std::size_t Block = 4096;
    while (At + Block <= Bytes.size() && std::memcmp(&Bytes[At], &Bytes[At - Period], Block) == 0)
        At += Block;
    while (At < Bytes.size() && Bytes[At] == Bytes[At - Period])
        ++At;
    return At;
}

} // namespace

void TPaneLayout::SetPreedit(std::size_t At, const QString& Shown,
                             const QList<QTextLayout::FormatRange>& Formats) {
    PreeditAt = At;
    Preedit = Shown;
    PreeditFormats = Formats;
}

void TPaneLayout::Invalidate() {
    ShownLines.clear();
    LayoutsHeld = 0;
    for (TLongLine& Long : LongLines)
        Long.Rows = 0;
}

void TPaneLayout::RelayPreeditSegment() {
    const std::size_t Line = Text.LineOf(PreeditAt);
    const auto Found = ShownLines.find(Line);
    if (Found == ShownLines.end()) return;
    const std::size_t Segment = SegmentOf(PreeditAt);
    TRun& Run = Found->second.Runs[RunOf(Segment)];
    Run.Layouts[IndexOf(Segment)].reset();
    Run.Rows[IndexOf(Segment)] = 0;
    for (TLongLine& Long : LongLines)
        if (Long.Line == Line) Long.Rows = 0;
}

void TPaneLayout::TrimLayouts(std::size_t TopLine, std::size_t Caret) const {
    if (ShownLines.size() >= LinesKept) {
        // The lines of the top and of the caret stay, with their segments' rows: those of a
        // long line would take long to count again.
        const std::size_t CaretLine = Text.LineOf(Caret);
        for (auto Entry = ShownLines.begin(); Entry != ShownLines.end();) {
            if (Entry->first == TopLine || Entry->first == CaretLine) {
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

TPaneLayout::TShownLine& TPaneLayout::ShownEntry(std::size_t Line) const {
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

TPaneLayout::TRun& TPaneLayout::RunAt(TShownLine& Shown, std::size_t Run) const {
    if (!Shown.Runs[Run].Found) FindAnchor(Shown, Run);
    return Shown.Runs[Run];
}

std::size_t TPaneLayout::RunEnd(TShownLine& Shown, std::size_t Run) const {
    return Run + 1 < Shown.Runs.size() ? RunAt(Shown, Run + 1).Anchor : Shown.Bytes.size();
}

// The run that the byte At of the line is in.
std::size_t TPaneLayout::RunPlacedAt(const std::vector<TRun>& Runs, std::size_t At) {
    return static_cast<std::size_t>(
        std::upper_bound(Runs.begin(), Runs.end(), At,
                         [](std::size_t Byte, const TRun& After) { return Byte < After.Place; }) -
        Runs.begin() - 1);
}

std::size_t TPaneLayout::RunIndexAt(TShownLine& Shown, std::size_t At) const {
    std::size_t Run = RunPlacedAt(Shown.Runs, At);
    while (Run > 0 && RunAt(Shown, Run).Anchor > At)
        --Run;
    return Run;
}

// Where a line repeats a short piece over a stretch around Place, a row start in the stretch
// near Place, or 0 where there is none to tell: the rows repeat once a row starts at the same
// place in the piece as one before, as rows from two places of such a text may never meet. The
// rows are laid out from the line's start where the stretch starts there, else from the anchor
// of a run before the stretch's start. A row start counts where the stretch goes on for Margin
// past it, more than a row and what decides where it ends.
std::size_t TPaneLayout::RepeatedRow(TShownLine& Shown, std::size_t Run, std::size_t Place) const {
    constexpr std::size_t Margin = SegmentBytes / 2;
    const std::string_view Bytes = Shown.Bytes;
    if (Place + Margin > Bytes.size()) return 0;
    if (Shown.Cycle == 0 || Place < Shown.CycleFrom || Place + Margin > Shown.CycleTo) {
        Shown.Cycle = 0;
        // An anchor found on the way may leave its own stretch's rows in the cache.
        bool Repeating = false;
        const std::size_t Period = ShortPeriod(Bytes.substr(Place, 1024));
        if (Period == 0 || !Repeats(Bytes.substr(Place, Margin), Period)) return 0;
        const std::size_t From = CharacterAt(Bytes, RepeatsFrom(Bytes, Place, Period));
        const std::size_t To = RepeatsTo(Bytes, Place + Margin, Period);
        const std::size_t Limit = std::min(From + AnchorWindow, To - Margin);
        // A row start before the stretch: the line's start, or the anchor of the run the
        // stretch starts in, or of the run before this one where the stretch starts in this.
        std::size_t Base = 0, Depends = 0;
        if (From > 0) {
            std::size_t Before =
                From >= Shown.Runs[Run].Place ? Run - 1 : RunPlacedAt(Shown.Runs, From);
            // Deep in a chain of anchors being found, only one found already.
            const auto Usable = [&](std::size_t Index) {
                return Finding < ChainedAnchors || Shown.Runs[Index].Found;
            };
            if (!Usable(Before)) return 0;
            Base = RunAt(Shown, Before).Anchor;
            if (Base > From && Before > 0) {
                if (!Usable(--Before)) return 0;
                Base = RunAt(Shown, Before).Anchor;
            }
            if (Base > From) return 0;
            // That anchor holds while the bytes it was found from stay, and so do these rows.
            Depends = Shown.Runs[Before].DependsFrom;
        }
        const std::vector<std::size_t> Rows =
            RowStartsIn(Shown, Bytes, Base, CharacterAt(Bytes, Limit));
        std::vector<std::size_t> Seen(Period, Bytes.size());
        for (const std::size_t Row : Rows) {
            if (Row < From) continue;
            std::size_t& Before = Seen[(Row - From) % Period];
            if (Before == Bytes.size()) {
                Before = Row;
                continue;
            }
            if (Row - Before > AnchorWindow / 2) break;
            Repeating = true;
            Shown.CycleDepends = Depends;
            Shown.CycleFrom = From;
            Shown.CycleTo = To;
            Shown.CycleStart = Before;
            Shown.Cycle = Row - Before;
            break;
        }
        if (!Repeating) {
            Shown.Cycle = 0;
            return 0;
        }
    }
    const std::size_t Start = Shown.CycleStart, Cycle = Shown.Cycle;
    const std::size_t Row =
        Place <= Start ? Start : Start + (Place - Start + Cycle - 1) / Cycle * Cycle;
    return Row + Margin <= Shown.CycleTo ? Row : 0;
}

// After a space, a word wider than a row starts a row, wherever the rows before it come from:
// the start of such a word after Place, within AnchorWindow, or 0.
std::size_t TPaneLayout::WideWordAfter(std::string_view Bytes, std::size_t Place,
                                       std::size_t& DependsTo) const {
    const std::size_t Space = Bytes.find(' ', Place);
    if (Space == std::string_view::npos || Space + 1 >= Place + AnchorWindow) return 0;
    const std::size_t Word = Space + 1;
    const std::size_t Probe = CharacterAt(Bytes, std::min(Bytes.size(), Word + SegmentBytes / 4));
    const QString Shown = DisplayText(Bytes.substr(Word, Probe - Word));
    QTextLayout Laid(Shown, Font);
    QTextOption Option;
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Laid.setTextOption(Option);
    Laid.beginLayout();
    QTextLine First = Laid.createLine();
    First.setLineWidth(RowWidth);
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
// place, tried in this order: after a space, a word wider than a row starts a row; where the line
// repeats a short piece around the place, the rows repeat with it; else it is where the rows
// laid out from a place before the run's and from four places a quarter of a row apart have all
// met, as rows from different starts soon do in prose; else it is a row start of the rows laid
// out from the anchor of the run before. Where none of these is found, as in a line where a row
// may end anywhere only, the anchor is where a segment would be cut by bytes, and the rows after
// it may start elsewhere than the whole line's.
void TPaneLayout::FindAnchor(TShownLine& Shown, std::size_t Run) const {
    const std::string_view Bytes = Shown.Bytes;
    const std::size_t Place = CharacterAt(Bytes, Shown.Runs[Run].Place);
    TRun& Found = Shown.Runs[Run];
    struct TDepth {
        int& Count;
        explicit TDepth(int& Counter) : Count(++Counter) {}
        TDepth(const TDepth&) = delete;
        TDepth& operator=(const TDepth&) = delete;
        ~TDepth() { --Count; }
    } Depth(Finding);
    Found.Anchor = WideWordAfter(Bytes, Place, Found.DependsTo);
    if (Found.Anchor > 0) Found.DependsFrom = Found.Anchor - 1;
    // Where a stretch that repeats a piece ends near the place, the next one may tell.
    for (std::size_t Probe = Place; Found.Anchor == 0 && Probe < Place + AnchorWindow / 2;
         Probe = CharacterAt(Bytes, Probe + SegmentBytes)) {
        Found.Anchor = RepeatedRow(Shown, Run, Probe);
        Found.DependsFrom = Shown.CycleDepends;
        Found.DependsTo = Found.Anchor + Shown.Cycle;
    }
    // Where the bytes repeat a short piece all through the window, rows from two places keep
    // their distance and never meet, and where no row may end but anywhere in it, they meet by
    // chance alone: that is not looked for.
    const std::string_view Window = Bytes.substr(Place, AnchorWindow);
    const std::size_t Period = ShortPeriod(Window.substr(0, 1024));
    const bool Breaks = Found.Anchor == 0 && HasBreak(Window);
    const bool Meets = Breaks && !(Period > 0 && Repeats(Window, Period));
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
        Found.DependsFrom = Early;
        Found.DependsTo = After != One.end() ? *After : Limit;
    }
    // Else the rows laid out from the anchor of the run before, where that is found or can be
    // without too long a chain of them; not where a row may end anywhere only, whose layout is
    // slow.
    if (Found.Anchor == 0 && Breaks && (Finding < ChainedAnchors || Shown.Runs[Run - 1].Found) &&
        RunAt(Shown, Run - 1).Anchor < Place) {
        const TRun& Before = Shown.Runs[Run - 1];
        const std::size_t Limit =
            CharacterAt(Bytes, std::min(Bytes.size(), Place + SegmentBytes / 2));
        const std::vector<std::size_t> Rows = RowStartsIn(Shown, Bytes, Before.Anchor, Limit);
        const auto First = std::lower_bound(Rows.begin(), Rows.end(), Place);
        if (First != Rows.end()) {
            Found.Anchor = *First;
            Found.DependsFrom = Before.DependsFrom;
            Found.DependsTo = std::next(First) != Rows.end() ? *std::next(First) : Limit;
        }
    }
    if (Found.Anchor == 0) {
        Found.Anchor = SegmentBreak(Bytes, Place - SegmentBytes);
        Found.DependsFrom = Place - SegmentBytes;
        Found.DependsTo = Found.Anchor + 8;
    }
    Found.Found = true;
    Found.Starts.assign(1, Found.Anchor);
    Found.Rows.assign(1, 0);
    Found.Layouts.clear();
    Found.Layouts.resize(1);
    Found.Ended = false;
}

std::size_t TPaneLayout::SegmentFrom(TShownLine& Shown, std::size_t Segment) const {
    return RunAt(Shown, RunOf(Segment)).Starts[IndexOf(Segment)];
}

// Where a segment whose end is known ends.
std::size_t TPaneLayout::SegmentTo(TShownLine& Shown, std::size_t Segment) const {
    const TRun& Run = RunAt(Shown, RunOf(Segment));
    const std::size_t Index = IndexOf(Segment);
    return Index + 1 < Run.Starts.size() ? Run.Starts[Index + 1] : RunEnd(Shown, RunOf(Segment));
}

// The segment after Segment, which has one.
std::size_t TPaneLayout::NextSegment(std::size_t Line, std::size_t Segment) const {
    TShownLine& Shown = ShownEntry(Line);
    CutUpTo(Shown, Segment);
    return IndexOf(Segment) + 1 < Shown.Runs[RunOf(Segment)].Starts.size()
               ? Segment + 1
               : SegmentId(RunOf(Segment) + 1, 0);
}

// The segment before Segment, which is not the line's first.
std::size_t TPaneLayout::PreviousSegment(std::size_t Line, std::size_t Segment) const {
    if (IndexOf(Segment) > 0) return Segment - 1;
    TShownLine& Shown = ShownEntry(Line);
    const std::size_t Run = RunOf(Segment) - 1;
    while (!RunAt(Shown, Run).Ended)
        CutSegment(Shown, Run);
    return SegmentId(Run, Shown.Runs[Run].Starts.size() - 1);
}

std::size_t TPaneLayout::LastSegment(std::size_t Line) const {
    TShownLine& Shown = ShownEntry(Line);
    const std::size_t Run = Shown.Runs.size() - 1;
    while (!RunAt(Shown, Run).Ended)
        CutSegment(Shown, Run);
    return SegmentId(Run, Shown.Runs[Run].Starts.size() - 1);
}

// The starts of the rows that one layout of the whole line has after From, as far as the bytes
// from From up to To decide them: the last row's start is left out unless To is the line's end.
std::vector<std::size_t> TPaneLayout::RowStartsIn(const TShownLine& Shown, std::string_view Bytes,
                                                  std::size_t From, std::size_t To) const {
    QTextLayout Laid(DisplayText(Bytes.substr(From, To - From)), Font);
    Laid.setTextOption(RowOption(Shown.RightToLeft));
    Laid.beginLayout();
    for (QTextLine Row = Laid.createLine(); Row.isValid(); Row = Laid.createLine())
        Row.setLineWidth(RowWidth);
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
void TPaneLayout::CutSegment(TShownLine& Shown, std::size_t RunIndex) const {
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

void TPaneLayout::CutUpTo(TShownLine& Shown, std::size_t Segment) const {
    const TRun& Run = RunAt(Shown, RunOf(Segment));
    while (!Run.Ended && Run.Starts.size() <= IndexOf(Segment) + 1)
        CutSegment(Shown, RunOf(Segment));
}

bool TPaneLayout::HasSegmentAfter(std::size_t Line, std::size_t Segment) const {
    TShownLine& Shown = ShownEntry(Line);
    CutUpTo(Shown, Segment);
    return IndexOf(Segment) + 1 < Shown.Runs[RunOf(Segment)].Starts.size() ||
           RunOf(Segment) + 1 < Shown.Runs.size();
}

// Segment, or the line's last segment where it has fewer.
std::size_t TPaneLayout::ClampSegment(std::size_t Line, std::size_t Segment) const {
    TShownLine& Shown = ShownEntry(Line);
    if (RunOf(Segment) >= Shown.Runs.size()) return LastSegment(Line);
    CutUpTo(Shown, Segment);
    return SegmentId(RunOf(Segment),
                     std::min(IndexOf(Segment), Shown.Runs[RunOf(Segment)].Starts.size() - 1));
}

const TPaneLayout::TShownLine& TPaneLayout::ShownLine(std::size_t Line) const {
    return ShownEntry(Line);
}

std::unique_ptr<QTextLayout> TPaneLayout::MakeLayout(TShownLine& Shown, std::size_t Line,
                                                     std::size_t Segment) const {
    const std::size_t From = SegmentFrom(Shown, Segment), To = SegmentTo(Shown, Segment);
    auto Laid = std::make_unique<QTextLayout>(
        DisplayText(std::string_view(Shown.Bytes).substr(From, To - From)), Font);
    Laid->setTextOption(RowOption(Shown.RightToLeft));
    Laid->setCacheEnabled(true);
    if (!Preedit.isEmpty() && Line == Text.LineOf(PreeditAt) && Segment == SegmentOf(PreeditAt)) {
        const int At = SegmentColumn(PreeditAt);
        Laid->setPreeditArea(At, Preedit);
        QList<QTextLayout::FormatRange> Formats = PreeditFormats;
        for (QTextLayout::FormatRange& Range : Formats)
            Range.start += At;
        Laid->setFormats(Formats);
    }
    Laid->beginLayout();
    qreal Y = 0;
    for (QTextLine Row = Laid->createLine(); Row.isValid(); Row = Laid->createLine()) {
        Row.setLineWidth(RowWidth);
        Row.setPosition({0, Y});
        Y += Row.height();
    }
    Laid->endLayout();
    LaidOutUnits += static_cast<std::uint64_t>(Laid->text().size());
    if (Shown.RightToLeft && To < Shown.Bytes.size() && Laid->preeditAreaText().isEmpty())
        PlaceLastRow(*Laid, Shown.Bytes, To);
    return Laid;
}

// Qt places the last row of a layout read right to left with the spaces that end it, and a row
// with more after it without: the last row of a segment that the line goes on after is moved to
// where the row of the whole line stands, found by a layout of it with what follows it.
void TPaneLayout::PlaceLastRow(QTextLayout& Laid, std::string_view Bytes, std::size_t To) const {
    QTextLine Last = Laid.lineAt(Laid.lineCount() - 1);
    const std::size_t Next = CharacterAt(Bytes, std::min(Bytes.size(), To + SegmentBytes / 8));
    const QString Row =
        Laid.text().mid(Last.textStart()) + DisplayText(Bytes.substr(To, Next - To));
    QTextLayout Wrapped(Row, Font);
    Wrapped.setTextOption(Laid.textOption());
    Wrapped.beginLayout();
    QTextLine First = Wrapped.createLine();
    First.setLineWidth(RowWidth);
    Wrapped.endLayout();
    LaidOutUnits += static_cast<std::uint64_t>(Row.size());
    if (First.textLength() != Last.textLength()) return;
    // Measured inside the row, where the spaces at its end do not stand.
    const int Middle = Last.textLength() / 2;
    Last.setPosition(
        {First.cursorToX(Middle) - Last.cursorToX(Last.textStart() + Middle) + Last.x(), Last.y()});
}

const QTextLayout& TPaneLayout::Layout(std::size_t Line, std::size_t Segment) const {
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

std::size_t TPaneLayout::SegmentOf(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos), At = Pos - Text.LineStart(Line);
    TShownLine& Shown = ShownEntry(Line);
    const std::size_t RunIndex = RunIndexAt(Shown, At);
    const TRun& Run = Shown.Runs[RunIndex];
    while (!Run.Ended && Run.Starts.back() <= At)
        CutSegment(Shown, RunIndex);
    const auto After = std::upper_bound(Run.Starts.begin(), Run.Starts.end(), At);
    return SegmentId(RunIndex, static_cast<std::size_t>(After - Run.Starts.begin()) - 1);
}

std::size_t TPaneLayout::SegmentStart(std::size_t Line, std::size_t Segment) const {
    return Text.LineStart(Line) + SegmentFrom(ShownEntry(Line), Segment);
}

std::size_t TPaneLayout::SegmentEnd(std::size_t Line, std::size_t Segment) const {
    TShownLine& Shown = ShownEntry(Line);
    CutUpTo(Shown, Segment);
    return Text.LineStart(Line) + SegmentTo(Shown, Segment);
}

int TPaneLayout::SegmentColumn(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos);
    TShownLine& Shown = ShownEntry(Line);
    const std::size_t From = SegmentFrom(Shown, SegmentOf(Pos));
    return Utf16Length(
        std::string_view(Shown.Bytes).substr(From, Pos - Text.LineStart(Line) - From));
}
std::size_t TPaneLayout::SegmentPosition(std::size_t Line, std::size_t Segment, int Utf16) const {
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

TPaneLayout::TEditPlace TPaneLayout::BeforeEdit(std::size_t Pos, std::size_t Count, bool InOnePlace,
                                                std::string_view Inserted) const {
    TEditPlace Edit;
    Edit.Pos = Pos;
    Edit.Count = Count;
    Edit.First = Text.LineOf(Pos);
    const std::size_t Last = Text.LineOf(Pos + Count);
    // An edit that ends between the CR and the LF of a line end changes the line after too.
    Edit.Touched = Last + (Pos + Count > Text.LineEnd(Last) ? 1 : 0);
    Edit.Lines = Text.LineCount();
    Edit.InLine = Pos + Count <= Text.LineEnd(Edit.First) && InOnePlace &&
                  Inserted.find_first_of("\r\n") == std::string_view::npos;
    if (Edit.InLine) Edit.Inserted = Inserted;
    return Edit;
}

void TPaneLayout::AfterEdit(const TEditPlace& Edit) {
    const auto Added =
        static_cast<std::ptrdiff_t>(Text.LineCount()) - static_cast<std::ptrdiff_t>(Edit.Lines);
    if (Edit.InLine && Added == 0)
        PatchLine(Edit.First, Edit.Pos - Text.LineStart(Edit.First), Edit.Count, Edit.Inserted);
    else
        MoveLines(Edit.First, Edit.Touched, Added);
    UpdateLongLines(Edit.First, Edit.Touched, Added);
}

// An edit inside one line that leaves the line count as it was: the segments before and after
// it keep their layouts, and only the one it falls in (or those it removed) is laid out again.
// In a line of runs, the runs after the edit move with their bytes, and the run it falls in is
// parted where it has grown long.
void TPaneLayout::PatchLine(std::size_t Line, std::size_t From, std::size_t Count,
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
    const auto NotFound = [](std::size_t Place) {
        TRun Unknown;
        Unknown.Place = Place;
        return Unknown;
    };
    const std::size_t Run = RunPlacedAt(Runs, From);
    // A delete to the line's end can leave the last run fewer bytes than its anchor is looked
    // for in: it goes, and the run before takes its bytes, as a loaded line's last run would.
    const bool Last = Run + 1 == Runs.size() || Runs.back().Place < From + Count;
    const bool Dropped = Run > 0 && Last && Runs[Run].Place + AnchorWindow + MaxSegment > Size;
    // An edit in the bytes an anchor was found from: it is looked for again, and the run before
    // takes the bytes up to it.
    if (Dropped || (Run > 0 && Runs[Run].Found && From < Runs[Run].DependsTo))
        Runs[Run] = NotFound(Runs[Run].Place);
    // So is a later anchor found from bytes the edit changes, as in a text that repeats a piece
    // from before the edit on, where the rows after it may all move, and every anchor before
    // that one, as the run before it ends there.
    std::size_t Forgotten = Run;
    for (std::size_t Later = Run + 1; Later < Runs.size(); ++Later)
        if (Runs[Later].Found && From + std::max<std::size_t>(Count, 1) > Runs[Later].DependsFrom)
            Forgotten = Later;
    for (std::size_t Later = Run + 1; Later <= Forgotten; ++Later)
        Runs[Later] = NotFound(Runs[Later].Place);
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
        After->DependsFrom = Moved(After->DependsFrom);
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
void TPaneLayout::PatchRun(TShownLine& Shown, std::size_t RunIndex, std::size_t From,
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
void TPaneLayout::Reflow(TShownLine& Shown, std::size_t RunIndex, std::size_t Segment,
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
void TPaneLayout::MoveLines(std::size_t First, std::size_t Last, std::ptrdiff_t Added) {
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

void TPaneLayout::FindLongLines() {
    LongLines.clear();
    for (const std::size_t Line : Text.LinesLongerThan(MaxSegment))
        LongLines.push_back({Line, 0});
}

// After an edit that replaced lines First to Last with Last + Added - First + 1 lines.
void TPaneLayout::UpdateLongLines(std::size_t First, std::size_t Last, std::ptrdiff_t Added) {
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
bool TPaneLayout::InRuns(std::size_t Line) const {
    if (const auto Found = ShownLines.find(Line); Found != ShownLines.end())
        return Found->second.Runs.size() > 1;
    return RunCount(Text.LineEnd(Line) - Text.LineStart(Line)) > 1;
}

// The rows of all the segments of a line of one run, each laid out once to count them; the
// layouts of those out of view are not kept.
std::size_t TPaneLayout::CountRows(std::size_t Line) const {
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
double TPaneLayout::BytesPerRow(TShownLine& Shown) const {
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
        return std::max(1, RowWidth / std::max(1, QFontMetrics(Font).averageCharWidth()));
    const double PerRow = static_cast<double>(Bytes) / static_cast<double>(Rows);
    if (Bytes >= 4 * SegmentBytes) Shown.BytesPerRow = PerRow;
    return PerRow;
}

// The rows of a run: those of its segments laid out from its anchor on, and a guess for the
// rest of its bytes. A run not yet found has the bytes from its place to the next one's.
double TPaneLayout::RunRows(TShownLine& Shown, std::size_t RunIndex) const {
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

std::size_t TPaneLayout::RowInLine(TRow Row) const {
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

TPaneLayout::TRow TPaneLayout::RowFromLine(std::size_t Line, std::size_t Rows) const {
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
std::size_t TPaneLayout::BarValue(TRow Top) const {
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

TPaneLayout::TRow TPaneLayout::BarTop(std::size_t Value, TRow Last) const {
    if (Value >= BarMaximum(Last)) return Last;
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

std::size_t TPaneLayout::LongRows(TLongLine& Long) const {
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
        std::max(1, RowWidth / std::max(1, QFontMetrics(Font).averageCharWidth())));
    return std::max<std::size_t>(1, Bytes / PerRow);
}

// The bar's maximum stands for the last top row, and for the line after it when that row is
// inside a wrapped line that has no places of its own for its rows.
std::size_t TPaneLayout::BarMaximum(TRow Last) const {
    const std::size_t Value = BarValue(Last);
    return Value +
           ((Last.Row > 0 || Last.Segment > 0) && Value == BarValue({Last.Line, 0, 0}) ? 1 : 0);
}

int TPaneLayout::RowCount(std::size_t Line, std::size_t Segment) const {
    TShownLine& Shown = ShownEntry(Line);
    CutUpTo(Shown, Segment);
    const TRun& Run = Shown.Runs[RunOf(Segment)];
    if (Run.Rows[IndexOf(Segment)] > 0) return Run.Rows[IndexOf(Segment)];
    return Layout(Line, Segment).lineCount();
}

qreal TPaneLayout::RowHeight(TRow Row) const {
    return Layout(Row).lineAt(Row.Row).height();
}

bool TPaneLayout::NextRow(TRow& Row) const {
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

bool TPaneLayout::PreviousRow(TRow& Row) const {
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

TPaneLayout::TRow TPaneLayout::RowOf(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos), Segment = SegmentOf(Pos);
    const QTextLine VisualRow = Layout(Line, Segment).lineForTextPosition(SegmentColumn(Pos));
    return {Line, Segment,
            VisualRow.isValid() ? VisualRow.lineNumber() : RowCount(Line, Segment) - 1};
}
