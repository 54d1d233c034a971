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

TUtf16Counts Utf16CountsOf(std::string_view Bytes) {
    TUtf16Counts Counts;
    for (std::size_t Pos = 0; Pos < Bytes.size();) {
        // A mark at the first character start a block's length on; continuations count nothing.
        std::size_t Next = std::min(Pos + TUtf16Blocks::BlockBytes, Bytes.size());
        Counts.Units += Utf16Units(Bytes.substr(Pos, Next - Pos));
        while (Next < Bytes.size() && (static_cast<unsigned char>(Bytes[Next]) & 0xC0) == 0x80)
            ++Next;
        if (Next == Bytes.size()) break;
        Counts.Marks.push_back({Next, Counts.Units});
        Pos = Next;
    }
    return Counts;
}

void TUtf16Blocks::Start(std::size_t TextLength, std::size_t TextUnits) {
    Clear();
    Marks.SetEnd({TextLength, TextUnits});
    Ready = true;
}

void TUtf16Blocks::Add(TMark Mark) {
    Marks.Add(Mark);
}

std::size_t TUtf16Blocks::IndexBefore(std::size_t Pos) const noexcept {
    return Marks.LastAtOrBelow(Pos, [](TMark Mark) { return Mark.Pos; });
}

TUtf16Blocks::TMark TUtf16Blocks::BeforeUnits(std::size_t Offset) const noexcept {
    return At(Marks.LastAtOrBelow(Offset, [](TMark Mark) { return Mark.Units; }));
}

bool TUtf16Blocks::Replace(std::size_t Pos, std::size_t Count, std::size_t RemovedUnits,
                           std::size_t Inserted, std::size_t InsertedUnits, TMark& Block,
                           std::size_t& End) {
    // The marks up to Pos stay counted from the start; those inside the removed bytes go.
    Marks.MoveGap(IndexBefore(Pos) + 1);
    while (Marks.AfterGap() > 0 && At(Marks.GapAt()).Pos <= Pos + Count)
        Marks.Drop(1);
    const TMark Before = Marks.End();
    Marks.SetEnd({Before.Pos - Count + Inserted, Before.Units - RemovedUnits + InsertedUnits});
    Block = At(Marks.GapAt() - 1);
    End = Marks.AfterGap() > 0 ? At(Marks.GapAt()).Pos : TextLength();
    return End - Block.Pos > MaxBlock;
}

std::string TUtf16Blocks::Check() const {
    if (!Ready) return {};
    if (std::string Broken = Marks.CheckGap("UTF-16 blocks"); !Broken.empty()) return Broken;
    if (At(0).Pos != 0 || At(0).Units != 0)
        return "UTF-16 blocks: the first mark is at " + std::to_string(At(0).Pos);
    const std::size_t Length = TextLength(), Units = TextUnits();
    for (std::size_t Index = 1; Index <= Count(); ++Index) {
        const TMark Before = At(Index - 1);
        // The end of the text closes the last block; counts from the end that are too large
        // wrap around, past it.
        const TMark Mark = Index < Count() ? At(Index) : TMark{Length, Units};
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
