// How many UTF-16 units the text holds before each of its blocks of a few KiB, as a screen
// reader counts offsets, so that an offset costs a search and a walk through one block in a
// text of any size. Pure: no Qt.
#pragma once

#include "gapvector.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The UTF-16 units of whole characters: one for each, two for those of four bytes.
std::size_t Utf16Units(std::string_view Bytes) noexcept;

// Marks where blocks start, in order, in a gap vector (gapvector.h) whose end is the text's
// Length bytes and its Units. Invariants:
//  - read from the start, the first mark is {0, 0}, each one is further than the one before in
//    bytes and in units, none is past the text's Length bytes or its Units, and no block, from
//    one mark to the next or to the end, holds more than MaxBlock bytes.
// That each mark stands at a character start with the units before it counted right is the
// text's to say: TUtf16Blocks does not see the bytes.
class TUtf16Blocks {
public:
    struct TMark {
        std::size_t Pos = 0;
        std::size_t Units = 0;
        // How far a mark is from another, as the gap vector counts those after its gap.
        friend TMark operator-(TMark From, TMark Mark) noexcept {
            return {From.Pos - Mark.Pos, From.Units - Mark.Units};
        }
    };
    // A block gets a mark after this many bytes, at the next character start; an edit that
    // makes one longer than MaxBlock has it marked again.
    static constexpr std::size_t BlockBytes = 4096;
    static constexpr std::size_t MaxBlock = 2 * BlockBytes;

    // No counts: Built() is false until Start is called.
    void Clear() { *this = TUtf16Blocks(); }
    bool Built() const noexcept { return Ready; }
    // Starts the counts of a text of Length bytes: Add its marks then, in order, up to Units;
    // where Units are counted with the marks, they are given after the last (CountedUnits).
    void Start(std::size_t Length, std::size_t Units);
    void Add(TMark Mark);
    void CountedUnits(std::size_t TextUnits) noexcept { Marks.SetEnd({TextLength(), TextUnits}); }

    std::size_t TextUnits() const noexcept { return Marks.End().Units; }
    std::size_t TextLength() const noexcept { return Marks.End().Pos; }
    // The last mark at or before byte Pos, and the last one at or before Offset units.
    TMark BeforePos(std::size_t Pos) const noexcept { return At(IndexBefore(Pos)); }
    TMark BeforeUnits(std::size_t Offset) const noexcept;

    // Takes in an edit that replaced Count bytes of RemovedUnits at Pos with Inserted bytes of
    // InsertedUnits. True when the block that holds the edit has grown past MaxBlock: its
    // marks but the first are gone then, and the text adds those it needs again with Add, from
    // Block up to End.
    bool Replace(std::size_t Pos, std::size_t Count, std::size_t RemovedUnits, std::size_t Inserted,
                 std::size_t InsertedUnits, TMark& Block, std::size_t& End);

    std::size_t Count() const noexcept { return Marks.Count(); }
    TMark At(std::size_t Index) const noexcept { return Marks.At(Index); }
    // An empty string while the invariants hold, else what breaks the first that does not.
    std::string Check() const;

private:
    std::size_t IndexBefore(std::size_t Pos) const noexcept;

    TGapVector<TMark> Marks;
    bool Ready = false;
};

// A text's UTF-16 units and the marks of its blocks (TUtf16Blocks, all but the first, {0, 0}),
// counted apart from any pane, as a text is counted where it is made.
struct TUtf16Counts {
    std::vector<TUtf16Blocks::TMark> Marks;
    std::size_t Units = 0;
};
TUtf16Counts Utf16CountsOf(std::string_view Bytes);
