#include "utf16blocks.h"

#include <algorithm>
#include <utility>

namespace {

// One byte's units: 1 for the first byte of a character, 2 for that of one of four bytes.
unsigned ByteUnits(char Byte) noexcept {
    const auto Value = static_cast<unsigned char>(Byte);
    return static_cast<unsigned>((Value & 0xC0) != 0x80) + static_cast<unsigned>(Value >= 0xF0);
}

} // namespace

std::size_t Utf16Units(std::string_view Bytes) noexcept {
    // Counted in byte-sized lanes, which the compiler takes many at a time, and added up before
    // one can pass 255: 3 to 4 times as fast as adding each byte to a wide count.
    constexpr std::size_t Lanes = 32, Rounds = 255 / 2;
    std::size_t Units = 0;
    while (Bytes.size() >= Lanes) {
        const std::size_t Take = std::min(Bytes.size() / Lanes, Rounds) * Lanes;
        unsigned char Lane[Lanes] = {};
        for (std::size_t At = 0; At < Take; At += Lanes)
            for (std::size_t I = 0; I < Lanes; ++I)
                Lane[I] = static_cast<unsigned char>(Lane[I] + ByteUnits(Bytes[At + I]));
        for (const unsigned char Count : Lane)
            Units += Count;
        Bytes.remove_prefix(Take);
    }
    for (const char Byte : Bytes)
        Units += ByteUnits(Byte);
    return Units;
}

void TUtf16Blocks::Start(std::size_t TextLength, std::size_t TextUnits) {
    Clear();
    Length = TextLength;
    Units = TextUnits;
    Ready = true;
}

void TUtf16Blocks::Add(TMark Mark) {
    // A full gap is widened by an eighth of the vector and 16 more, so that a long run of Adds
    // seldom shifts the marks behind it.
    if (Gap == GapEnd) {
        const std::size_t More = Marks.size() / 8 + 16;
        Marks.insert(Marks.begin() + static_cast<std::ptrdiff_t>(GapEnd), More, TMark{});
        GapEnd += More;
    }
    Marks[Gap++] = Mark;
}

std::size_t TUtf16Blocks::IndexBefore(std::size_t Pos) const noexcept {
    // At(Low) stays at or before Pos, which holds from the outset because the first mark is at 0.
    std::size_t Low = 0, High = Count();
    while (High - Low > 1) {
        const std::size_t Middle = Low + (High - Low) / 2;
        (At(Middle).Pos <= Pos ? Low : High) = Middle;
    }
    return Low;
}

TUtf16Blocks::TMark TUtf16Blocks::BeforeUnits(std::size_t Offset) const noexcept {
    std::size_t Low = 0, High = Count();
    while (High - Low > 1) {
        const std::size_t Middle = Low + (High - Low) / 2;
        (At(Middle).Units <= Offset ? Low : High) = Middle;
    }
    return At(Low);
}

bool TUtf16Blocks::Replace(std::size_t Pos, std::size_t Count, std::size_t RemovedUnits,
                           std::size_t Inserted, std::size_t InsertedUnits, TMark& Block,
                           std::size_t& End) {
    // The marks up to Pos stay counted from the start; those inside the removed bytes go.
    MoveGap(IndexBefore(Pos) + 1);
    // Length must still be the old one here. A mark exactly at Pos + Count goes too: after
    // deleting bytes 4096 to 8192, the mark at 8192 would otherwise land on the one at 4096.
    while (GapEnd < Marks.size() && Length - Marks[GapEnd].Pos <= Pos + Count)
        ++GapEnd;
    // With Length 10000, a mark stored as 1808 reads as 8192; after 100 bytes are inserted it
    // reads as 8292, untouched.
    Length = Length - Count + Inserted;
    Units = Units - RemovedUnits + InsertedUnits;
    Block = Marks[Gap - 1];
    End = GapEnd < Marks.size() ? Length - Marks[GapEnd].Pos : Length;
    return End - Block.Pos > MaxBlock;
}

// Crossing the gap turns a count from the start into one from the end, or back, by the same
// subtraction. Length and Units must therefore still match the stored marks.
void TUtf16Blocks::MoveGap(std::size_t Index) {
    while (Gap > Index) {
        const TMark Moved = Marks[--Gap];
        Marks[--GapEnd] = {Length - Moved.Pos, Units - Moved.Units};
    }
    while (Gap < Index) {
        const TMark Moved = Marks[GapEnd++];
        Marks[Gap++] = {Length - Moved.Pos, Units - Moved.Units};
    }
}

std::string TUtf16Blocks::Check() const {
    if (!Ready) return {};
    // Tested before the marks are read, since At and Count rely on these bounds.
    if (Gap < 1 || Gap > GapEnd || GapEnd > Marks.size())
        return "UTF-16 blocks: gap [" + std::to_string(Gap) + ", " + std::to_string(GapEnd) +
               ") out of 1 to " + std::to_string(Marks.size());
    if (Marks[0].Pos != 0 || Marks[0].Units != 0)
        return "UTF-16 blocks: the first mark is at " + std::to_string(Marks[0].Pos);
    for (std::size_t Index = 1; Index <= Count(); ++Index) {
        const TMark Before = At(Index - 1);
        // The end of the text closes the last block; counts from the end that are too large
        // wrap around, past it.
        const TMark Mark = Index < Count() ? At(Index) : TMark{Length, Units};
        // Only the end of the text may coincide with the mark before it, as in an empty text,
        // where both are at 0.
        const bool Last = Index == Count();
        if ((Last ? Mark.Pos < Before.Pos : Mark.Pos <= Before.Pos) ||
            (Last ? Mark.Units < Before.Units : Mark.Units <= Before.Units) || Mark.Pos > Length ||
            Mark.Units > Units || Mark.Pos - Before.Pos > MaxBlock)
            return "UTF-16 blocks: mark " + std::to_string(Index) + " at " +
                   std::to_string(Mark.Pos) + " (" + std::to_string(Mark.Units) + " units) after " +
                   std::to_string(Before.Pos) + " (" + std::to_string(Before.Units) +
                   ") in a text of " + std::to_string(Length) + " (" + std::to_string(Units) + ")";
    }
    return {};
}
