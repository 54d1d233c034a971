#include "panebuffer.h"

#include "panetext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

TPaneBuffer::~TPaneBuffer() {
    std::free(Data);
}

void TPaneBuffer::Swap(TPaneBuffer& Other) noexcept {
    std::swap(Data, Other.Data);
    std::swap(Capacity, Other.Capacity);
    std::swap(GapStart, Other.GapStart);
    std::swap(GapEnd, Other.GapEnd);
    std::swap(Length, Other.Length);
    Starts.swap(Other.Starts);
    std::swap(StartsGap, Other.StartsGap);
    std::swap(StartsGapEnd, Other.StartsGapEnd);
}

void TPaneBuffer::Clear() {
    std::free(Data);
    Data = nullptr;
    Capacity = GapStart = GapEnd = Length = 0;
    Starts.assign(1, 0);
    Starts.shrink_to_fit();
    StartsGap = StartsGapEnd = 1;
}

void TPaneBuffer::Load(std::string_view Bytes) {
    char* Block = static_cast<char*>(std::malloc(Bytes.size() + 2));
    if (!Block) throw std::bad_alloc();
    std::memcpy(Block, Bytes.data(), Bytes.size());
    Adopt(Block, Bytes.size(), Bytes.size() + 2);
}

void TPaneBuffer::Adopt(char* Block, std::size_t Size, std::size_t Room) {
    Clear();
    Data = Block;
    Capacity = Room;
    try {
        // The pane text is never longer than the bytes and their line end.
        if (Capacity < Size + 2) {
            char* Grown = static_cast<char*>(std::realloc(Data, Size + 2));
            if (!Grown) throw std::bad_alloc();
            Data = Grown;
            Capacity = Size + 2;
        }
        // Pages that are reserved and never written cost nothing; growing would copy.
        Starts.reserve(Size / 8 + 16);
        Length = GapStart = ToPaneText({Data, Size}, Data, Starts);
        GapEnd = Capacity;
        // Room for the line starts of the first edits, where the vector has it.
        StartsGap = Starts.size();
        Starts.resize(Starts.size() +
                      std::min(Starts.capacity() - Starts.size(), Starts.size() / 8 + 16));
        StartsGapEnd = Starts.size();
    } catch (...) {
        Clear();
        throw;
    }
}

std::string TPaneBuffer::Text(std::size_t Pos, std::size_t Count) const {
    std::string Bytes;
    Bytes.reserve(Count);
    if (Pos < GapStart) {
        const std::size_t Before = std::min(Count, GapStart - Pos);
        Bytes.append(Data + Pos, Before);
        Pos += Before;
        Count -= Before;
    }
    Bytes.append(Data + Pos + Gap(), Count);
    return Bytes;
}

std::size_t TPaneBuffer::LineCount() const noexcept {
    const std::size_t Pieces = PieceCount();
    return LineStart(Pieces - 1) == Length ? Pieces - 1 : Pieces;
}

std::size_t TPaneBuffer::LineStart(std::size_t Piece) const noexcept {
    return Piece < StartsGap ? Starts[Piece] : Length - Starts[Piece + StartsGapEnd - StartsGap];
}

std::size_t TPaneBuffer::LineEnd(std::size_t Piece) const noexcept {
    return Piece + 1 < PieceCount() ? LineStart(Piece + 1) - 2 : Length;
}

std::size_t TPaneBuffer::PieceOf(std::size_t Pos) const noexcept {
    // The last piece that starts at or before Pos; piece 0 starts at 0.
    std::size_t Low = 0, High = PieceCount();
    while (High - Low > 1) {
        const std::size_t Middle = Low + (High - Low) / 2;
        (LineStart(Middle) <= Pos ? Low : High) = Middle;
    }
    return Low;
}

void TPaneBuffer::Replace(std::size_t Pos, std::size_t Count, std::string_view Inserted) {
    Reserve(Inserted.size());
    if (Starts.size() < PieceCount() + Inserted.size() / 2 + 1) {
        // Room for every CR LF that the insertion may bring, at the gap.
        const std::size_t More = std::max(Inserted.size() / 2 + 1, Starts.size() / 8 + 16);
        Starts.insert(Starts.begin() + static_cast<std::ptrdiff_t>(StartsGapEnd), More, 0);
        StartsGapEnd += More;
    }
    // An edit can make or break a CR LF at either of its ends: the starts right after the bytes
    // it touches are dropped and found again.
    const std::size_t First = PieceOf(Pos) + 1;
    const std::size_t Last = PieceOf(std::min(Pos + Count + 1, Length)) + 1;
    MoveStartsGap(First);
    StartsGapEnd += Last - First;

    MoveGap(Pos);
    GapEnd += Count;
    Length -= Count;
    std::memcpy(Data + GapStart, Inserted.data(), Inserted.size());
    GapStart += Inserted.size();
    Length += Inserted.size();

    for (std::size_t K = Pos > 0 ? Pos - 1 : 0; K < Pos + Inserted.size() && K + 1 < Length; ++K)
        if (At(K) == '\r' && At(K + 1) == '\n') Starts[StartsGap++] = K + 2;
}

void TPaneBuffer::MoveGap(std::size_t Pos) {
    if (Pos < GapStart) {
        const std::size_t Moved = GapStart - Pos;
        std::memmove(Data + GapEnd - Moved, Data + Pos, Moved);
        GapEnd -= Moved;
    } else if (Pos > GapStart) {
        const std::size_t Moved = Pos - GapStart;
        std::memmove(Data + GapStart, Data + GapEnd, Moved);
        GapEnd += Moved;
    }
    GapStart = Pos;
}

void TPaneBuffer::Reserve(std::size_t More) {
    if (Gap() >= More) return;
    const std::size_t Grow = More + std::max<std::size_t>(Capacity / 16, 4096);
    // A large block is grown by remapping its pages, without a copy.
    char* Grown = static_cast<char*>(std::realloc(Data, Capacity + Grow));
    if (!Grown) throw std::bad_alloc();
    Data = Grown;
    std::memmove(Data + GapEnd + Grow, Data + GapEnd, Capacity - GapEnd);
    GapEnd += Grow;
    Capacity += Grow;
}

void TPaneBuffer::MoveStartsGap(std::size_t Index) {
    while (StartsGap > Index) {
        --StartsGap;
        Starts[--StartsGapEnd] = Length - Starts[StartsGap];
    }
    while (StartsGap < Index)
        Starts[StartsGap++] = Length - Starts[StartsGapEnd++];
}
