// A pane's text: its bytes as a table of pieces, and the offset where each line starts. Lines are
// cut at CR LF only; a lone CR or LF is an ordinary byte of its line. Pure: no Qt.
//
// The text as loaded stays where it is; an edit only splits the pieces at its ends and adds a
// piece of the bytes it inserts, and moves the gaps of the line starts (and of the UTF-16 counts,
// once made) from the last edit to its own place. So typing on in one place stays cheap in a text
// of any size, and an edit costs more the farther it is from the last one.
#pragma once

#include "linestarts.h"
#include "panespans.h"
#include "utf16blocks.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A block from malloc, freed with it.
struct TFreeBlock {
    void operator()(char* Block) const noexcept;
};
using TOwnedBlock = std::unique_ptr<char, TFreeBlock>;

class TPaneBuffer {
public:
    TPaneBuffer() = default;
    ~TPaneBuffer();
    TPaneBuffer(const TPaneBuffer&) = delete;
    TPaneBuffer& operator=(const TPaneBuffer&) = delete;
    // A move starts from an empty text, whose line index holds one start; were even that
    // allocation to fail, the program ends.
    TPaneBuffer(TPaneBuffer&& From) noexcept { Swap(From); }
    TPaneBuffer& operator=(TPaneBuffer&& From) noexcept {
        TPaneBuffer Taken(std::move(From));
        Swap(Taken);
        return *this;
    }
    void Swap(TPaneBuffer& Other) noexcept;

    // Replaces the whole text with what the pane shows once Bytes is appended to an empty pane
    // as one line (see ToPaneText). Throws std::bad_alloc, leaving the text empty.
    void Load(std::string_view Bytes);
    // The same on a block from malloc that holds Size bytes in Capacity, mapped where it lies:
    // the buffer takes the block over and frees it, even when it throws.
    void Adopt(char* Block, std::size_t Size, std::size_t Capacity);
    void Clear();

    std::size_t Size() const noexcept { return Length; }
    bool Empty() const noexcept { return Length == 0; }
    char At(std::size_t Pos) const noexcept {
        const std::size_t Piece = PieceAt(Pos);
        return Pieces[Piece][Pos - PieceStarts[Piece]];
    }
    std::string Text(std::size_t Pos, std::size_t Count) const;
    // The whole text, piece after piece.
    const std::vector<std::string_view>& Parts() const noexcept { return Pieces; }

    // The lines of the text, cut at CR LFs, at least one: a last empty line after a final CR LF
    // counts, since the caret can stand there.
    std::size_t LineCount() const noexcept { return Starts.Count(); }
    // The lines Save writes: all but a last empty one.
    std::size_t SavedLineCount() const noexcept;
    std::size_t LineStart(std::size_t Line) const noexcept { return Starts.Start(Line); }
    // Where the line ends, before its CR LF.
    std::size_t LineEnd(std::size_t Line) const noexcept;
    // The line that holds Pos; a position between CR and LF belongs to the line they end.
    std::size_t LineOf(std::size_t Pos) const noexcept { return Starts.LineOf(Pos); }

    // The lines longer than Bytes, not counting their CR LF, in order. Found as the text was
    // built where TPaneBuilder was given that length, until the first edit; else by a pass over
    // the line starts.
    std::vector<std::size_t> LinesLongerThan(std::size_t Bytes) const;

    // Offsets in UTF-16 units from the start of the text, as screen readers count them: the
    // offset of Pos, and the first character start at or after Offset (the end past the last).
    // The first call counts the whole text by blocks; edits keep the counts from then on, so
    // that later calls cost the same in a text of any size.
    std::size_t Utf16Offset(std::size_t Pos) const;
    std::size_t Utf16Position(std::size_t Offset) const;
    // Whether the counts are made, by a first call or as the text was built.
    bool Utf16Counted() const noexcept { return Utf16.Built(); }

    // Replaces Count bytes at Pos with Inserted; both must keep the text valid UTF-8.
    void Replace(std::size_t Pos, std::size_t Count, std::string_view Inserted) {
        Replace(Pos, Count, TSpans(Keep(Inserted)));
    }
    // The same with bytes that this buffer holds already, from Keep or Spans: they are not
    // copied again.
    void Replace(std::size_t Pos, std::size_t Count, const TSpans& Inserted);

    // The spans that hold Count bytes at Pos. They, and the spans from Keep, stay valid until
    // the text is loaded, adopted, cleared, swapped or moved from, whatever edits come.
    TSpans Spans(std::size_t Pos, std::size_t Count) const;
    // Bytes for the text to hold, copied into the storage of inserted bytes, unless they lie
    // already where InsertRoom said.
    std::string_view Keep(std::string_view Bytes);
    // Room for Size bytes where Keep stores next, for a caller that writes the bytes there
    // itself rather than copying them in.
    char* InsertRoom(std::size_t Size);
    // The bytes allocated for what edits inserted: the storage the text holds beyond the text
    // as loaded.
    std::size_t AddedCapacity() const noexcept { return AddedTotal; }

    // An empty string while the piece table, the line starts and the UTF-16 counts are sound,
    // else what breaks first: an empty piece, a piece start that is not the sum of the pieces
    // before, a length that is not their sum, a line start that breaks TLineStarts' rules or
    // follows no CR LF, a CR LF that no line start follows, or UTF-16 counts that break
    // TUtf16Blocks' rules, miscount the text or mark no character start. It reads the whole text.
    std::string Check() const;

private:
    friend class TPaneBuilder;

    std::size_t PieceAt(std::size_t Pos) const noexcept;
    std::size_t SplitAt(std::size_t Pos);
    // Calls Visit with the bytes from From up to To, piece after piece, while it returns true.
    template <class F>
    void ForEachPart(std::size_t From, std::size_t To, F Visit) const;
    std::size_t Utf16UnitsIn(std::size_t From, std::size_t To) const;
    void CountUtf16() const;
    // Adds the marks of the bytes from Mark up to End; gives the count at End.
    TUtf16Blocks::TMark MarkUtf16(TUtf16Blocks::TMark From, std::size_t End) const;
    template <class F>
    TUtf16Blocks::TMark MarksOf(TUtf16Blocks::TMark From, std::size_t End, F Take) const;
    std::string CheckUtf16() const;

    std::vector<TOwnedBlock> Loaded;            // the text as loaded, which the first pieces show
    std::vector<std::unique_ptr<char[]>> Added; // the bytes that edits inserted, in blocks
    std::size_t AddedUsed = 0;
    std::size_t AddedRoom = 0;
    std::size_t AddedTotal = 0;
    std::vector<std::string_view> Pieces; // none empty
    std::vector<std::size_t> PieceStarts;
    std::size_t Length = 0;
    TLineStarts Starts;
    mutable TUtf16Blocks Utf16; // counted when first asked for
    // The lines longer than Longer that TPaneBuilder found, until the text is edited.
    struct TLongLines {
        std::size_t Longer = 0;
        bool Known = false;
        std::vector<std::size_t> Lines;
    };
    TLongLines Long;
};

// Makes a pane's text of a text that comes in parts, each in a block of its own, as
// TPaneBuffer::Adopt makes it of the whole: each part is made pane text where it lies, as it
// comes, and is one piece of the text. A part that does not end a part (EndsAPart) waits for the
// next one, which is copied after it.
class TPaneBuilder {
public:
    TPaneBuilder() = default;
    // For a text of about Lines lines, which are then indexed without growing the index; the
    // lines longer than LongLine are found as they are indexed (TPaneBuffer::LinesLongerThan).
    TPaneBuilder(std::size_t Lines, std::size_t LongLine);

    // Takes over Block, from malloc, whose bytes from From up to Size, in Capacity, are the
    // text's next part. Throws std::bad_alloc, freeing the block; the builder is then of no
    // further use.
    void Add(char* Block, std::size_t From, std::size_t Size, std::size_t Capacity);
    // The same for a block whose bytes up to Size IsPaneText found pane text already, with the
    // line starts it found there: they spare the pass over the bytes where the bytes before
    // From end a part (EndsAPart), as a conversion's do.
    // Where Counts is given too, the block's UTF-16 counts (Utf16CountsOf its bytes up to Size):
    // where every part comes with them, the text is built with its UTF-16 counts made.
    void Add(char* Block, std::size_t From, std::size_t Size, std::size_t Capacity,
             const std::vector<std::size_t>& LineStarts, const TUtf16Counts* Counts = nullptr);
    // From now on the text is built with its UTF-16 counts, where the parts come with theirs.
    void CountUtf16() noexcept { Utf16.Counting = true; }
    // The text of the parts added; the builder is empty afterwards. Throws std::bad_alloc.
    TPaneBuffer Finish();

private:
    struct TPart {
        TOwnedBlock Block;
        std::size_t From = 0;
        std::size_t Size = 0;
        std::size_t Capacity = 0;
    };
    void Make(TPart Part);
    void Keep(TPart Part, std::size_t Made);
    void AddCounts(const char* Block, std::size_t From, const TUtf16Counts* Counts);
    void ReserveStarts(std::size_t More);
    void FindLongLines();

    TPaneBuffer Text; // the parts made so far, without the text's line end
    std::vector<std::size_t> Found{0};
    std::size_t Checked = 1; // the line starts looked at for long lines
    TPart Held;              // a part that waits for the next, or none
    std::size_t Room = 0;    // the bytes after the last piece in its block
    bool Cut = false;        // at a byte 0: the parts after it are dropped
    // The UTF-16 counts of the parts made so far, while every part came with its own.
    struct TCounts {
        bool Counting = false;
        bool Sound = true;
        std::vector<TUtf16Blocks::TMark> Marks;
        std::size_t Units = 0;
    } Utf16;
};
