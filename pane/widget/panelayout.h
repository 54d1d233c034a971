// The rows of a pane's lines, apart from the widget that shows them: each line laid out in a font
// at a width, in segments and runs laid out as they are first asked for, and kept while the text
// does not change. A view asks it for the layouts of segments, the rows of lines, the row that
// shows a position, and the scroll bar's places for the rows of long lines, and tells it of edits.
#pragma once

#include "panebuffer.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TPaneLayout {
public:
    // A line longer than MaxSegment is laid out in segments of about SegmentBytes, each on its
    // own, so that no layout covers more than MaxSegment bytes: painting, moving and editing in a
    // line of any length lay out a few segments, never the whole line.
    static constexpr std::size_t SegmentBytes = 4096;
    static constexpr std::size_t MaxSegment = 2 * SegmentBytes;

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

    // Text outlives the layout; its edits are told to PatchLine or MoveLines, and to
    // UpdateLongLines, and a new text to Invalidate and FindLongLines.
    explicit TPaneLayout(const TPaneBuffer& Text) : Text(Text) {}

    // For the layouts made from now on: those held stay until Invalidate.
    void SetFont(const QFont& Shown) { Font = Shown; }
    void SetWidth(int Width) { RowWidth = Width; }
    // The text being composed, shown at the byte At in the layout of the segment there, with
    // Formats from its start.
    void SetPreedit(std::size_t At, const QString& Shown,
                    const QList<QTextLayout::FormatRange>& Formats);

    void Invalidate();
    // The composition shows in the segment at its place alone: that one is laid out again, and a
    // long line's rows counted again from the counts of the others.
    void RelayPreeditSegment();
    // Called only where no layout is in use, since it may drop any of them. The lines of
    // TopLine and of the byte Caret stay.
    void TrimLayouts(std::size_t TopLine, std::size_t Caret) const;

    // The bytes of a line, without its line end.
    const std::string& LineBytes(std::size_t Line) const { return ShownLine(Line).Bytes; }
    const QTextLayout& Layout(std::size_t Line, std::size_t Segment) const;
    const QTextLayout& Layout(TRow Row) const { return Layout(Row.Line, Row.Segment); }
    bool ReadsRightToLeft(std::size_t Line) const { return ShownEntry(Line).RightToLeft; }
    bool HasSegmentAfter(std::size_t Line, std::size_t Segment) const;
    std::size_t NextSegment(std::size_t Line, std::size_t Segment) const;
    std::size_t PreviousSegment(std::size_t Line, std::size_t Segment) const;
    std::size_t LastSegment(std::size_t Line) const;
    std::size_t ClampSegment(std::size_t Line, std::size_t Segment) const;
    std::size_t SegmentOf(std::size_t Pos) const;
    std::size_t SegmentStart(std::size_t Line, std::size_t Segment) const;
    std::size_t SegmentEnd(std::size_t Line, std::size_t Segment) const;
    int SegmentColumn(std::size_t Pos) const; // within its segment, in UTF-16 units
    std::size_t SegmentPosition(std::size_t Line, std::size_t Segment, int Utf16) const;

    // An edit of the text, told in two steps: where it falls, found before it is made, with the
    // bytes it inserts where they lie in one place (all that typing and undoing a keystroke
    // insert), and then, once it is made, that it was: only the lines it touched are laid out
    // again, and those after it keep their layouts under their new numbers.
    struct TEditPlace {
        std::size_t Pos = 0, Count = 0;
        std::size_t First = 0, Touched = 0; // the lines it changes
        std::size_t Lines = 0;              // in the text before it
        bool InLine = false;                // inside one line, ending none
        std::string_view Inserted;          // where InLine
    };
    TEditPlace BeforeEdit(std::size_t Pos, std::size_t Count, bool InOnePlace,
                          std::string_view Inserted) const;
    void AfterEdit(const TEditPlace& Edit);

    void PatchLine(std::size_t Line, std::size_t From, std::size_t Count,
                   std::string_view Inserted);
    void MoveLines(std::size_t First, std::size_t Last, std::ptrdiff_t Added);
    void FindLongLines();
    void UpdateLongLines(std::size_t First, std::size_t Last, std::ptrdiff_t Added);

    std::size_t RowInLine(TRow Row) const;
    TRow RowFromLine(std::size_t Line, std::size_t Rows) const;
    // Last is the top row that shows the last row at the bottom of the view.
    std::size_t BarValue(TRow Top) const;
    std::size_t BarMaximum(TRow Last) const;
    TRow BarTop(std::size_t Value, TRow Last) const;

    int RowCount(std::size_t Line, std::size_t Segment) const;
    qreal RowHeight(TRow Row) const;
    bool NextRow(TRow& Row) const;
    bool PreviousRow(TRow& Row) const;
    TRow RowOf(std::size_t Pos) const;

    // The UTF-16 units laid out so far.
    std::uint64_t UnitsLaidOut() const noexcept { return LaidOutUnits; }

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
        std::size_t DependsFrom = 0;     // the bytes from which the anchor was found start here
        std::size_t DependsTo = 0;       // and end here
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
        // A stretch where the line repeats a short piece, where the bytes start that its rows
        // hold for (those of the row start before it that they were laid out from), and the
        // rows' repetition in it, from a row's start to the row that starts at the same place in
        // the piece; 0 where none is known.
        std::size_t CycleDepends = 0, CycleFrom = 0, CycleTo = 0, CycleStart = 0, Cycle = 0;
    };
    // A line too long for one segment, and its rows once counted (0 before), or for a line of
    // runs as last guessed: the scroll bar has a place for each of its rows.
    struct TLongLine {
        std::size_t Line = 0;
        std::size_t Rows = 0;
    };

    const TShownLine& ShownLine(std::size_t Line) const;
    TShownLine& ShownEntry(std::size_t Line) const;
    std::unique_ptr<QTextLayout> MakeLayout(TShownLine& Shown, std::size_t Line,
                                            std::size_t Segment) const;
    TRun& RunAt(TShownLine& Shown, std::size_t Run) const;
    std::size_t RunEnd(TShownLine& Shown, std::size_t Run) const;
    // The last run whose place is at or before At.
    static std::size_t RunPlacedAt(const std::vector<TRun>& Runs, std::size_t At);
    std::size_t RunIndexAt(TShownLine& Shown, std::size_t At) const;
    void FindAnchor(TShownLine& Shown, std::size_t Run) const;
    void PlaceLastRow(QTextLayout& Laid, std::string_view Bytes, std::size_t To) const;
    std::size_t RepeatedRow(TShownLine& Shown, std::size_t Run, std::size_t Place) const;
    std::size_t WideWordAfter(std::string_view Bytes, std::size_t Place,
                              std::size_t& DependsTo) const;
    std::size_t SegmentFrom(TShownLine& Shown, std::size_t Segment) const;
    std::size_t SegmentTo(TShownLine& Shown, std::size_t Segment) const;
    void CutSegment(TShownLine& Shown, std::size_t Run) const;
    void CutUpTo(TShownLine& Shown, std::size_t Segment) const;
    double BytesPerRow(TShownLine& Shown) const;
    double RunRows(TShownLine& Shown, std::size_t Run) const;
    std::vector<std::size_t> RowStartsIn(const TShownLine& Shown, std::string_view Bytes,
                                         std::size_t From, std::size_t To) const;
    void Reflow(TShownLine& Shown, std::size_t RunIndex, std::size_t Segment, std::size_t EditEnd);
    void PatchRun(TShownLine& Shown, std::size_t RunIndex, std::size_t From, std::size_t Count,
                  std::size_t Inserted, std::size_t End);
    std::size_t CountRows(std::size_t Line) const;
    std::size_t LongRows(TLongLine& Long) const;
    bool InRuns(std::size_t Line) const;

    const TPaneBuffer& Text;
    QFont Font;
    int RowWidth = 1;
    QString Preedit;
    std::size_t PreeditAt = 0;
    QList<QTextLayout::FormatRange> PreeditFormats; // from the start of Preedit
    mutable std::map<std::size_t, TShownLine> ShownLines;
    mutable std::size_t LayoutsHeld = 0;
    mutable std::uint64_t LaidOutUnits = 0;
    mutable std::vector<TLongLine> LongLines; // in order
    mutable int Finding = 0;                  // anchors being found, one inside another
};
