// A pane's text: its bytes as a table of pieces, and the offset where each line starts. Lines are
// cut at CR LF only; a lone CR or LF is an ordinary byte of its line. Pure: no Qt.
//
// The text as loaded stays where it is; an edit only splits the pieces at its ends and adds a
// piece of the bytes it inserts, so a keystroke costs the same in a text of any size.
#pragma once

#include "linestarts.h"
#include "panespans.h"
#include "utf16blocks.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    // the buffer takes the block over and frees it.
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

    // Offsets in UTF-16 units from the start of the text, as screen readers count them: the
    // offset of Pos, and the first character start at or after Offset (the end past the last).
    // The first call counts the whole text by blocks; edits keep the counts from then on, so
    // that later calls cost the same in a text of any size.
    std::size_t Utf16Offset(std::size_t Pos) const;
    std::size_t Utf16Position(std::size_t Offset) const;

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
    std::size_t PieceAt(std::size_t Pos) const noexcept;
    std::size_t SplitAt(std::size_t Pos);
    // Calls Visit with the bytes from From up to To, piece after piece, while it returns true.
    template <class F>
    void ForEachPart(std::size_t From, std::size_t To, F Visit) const;
    std::size_t Utf16UnitsIn(std::size_t From, std::size_t To) const;
    void CountUtf16() const;
    void MarkUtf16(TUtf16Blocks::TMark From, std::size_t End) const;
    std::string CheckUtf16() const;

    char* Loaded = nullptr; // from malloc: the text as loaded, which the first pieces show
    std::vector<std::unique_ptr<char[]>> Added; // the bytes that edits inserted, in blocks
    std::size_t AddedUsed = 0;
    std::size_t AddedRoom = 0;
    std::size_t AddedTotal = 0;
    std::vector<std::string_view> Pieces; // none empty
    std::vector<std::size_t> PieceStarts;
    std::size_t Length = 0;
    TLineStarts Starts;
    mutable TUtf16Blocks Utf16; // counted when first asked for
};
