#include "panebuffer.h"

#include "panetext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Inserted bytes are kept in blocks of at least this size, so that typing fills one block.
constexpr std::size_t AddedBlock = std::size_t{64} * 1024;

} // namespace

TPaneBuffer::~TPaneBuffer() {
    std::free(Loaded);
}

void TPaneBuffer::Swap(TPaneBuffer& Other) noexcept {
    std::swap(Loaded, Other.Loaded);
    Added.swap(Other.Added);
    std::swap(AddedUsed, Other.AddedUsed);
    std::swap(AddedRoom, Other.AddedRoom);
    Pieces.swap(Other.Pieces);
    PieceStarts.swap(Other.PieceStarts);
    std::swap(Length, Other.Length);
    Starts.swap(Other.Starts);
    std::swap(StartsGap, Other.StartsGap);
    std::swap(StartsGapEnd, Other.StartsGapEnd);
}

void TPaneBuffer::Clear() {
    TPaneBuffer Empty;
    Swap(Empty);
}

void TPaneBuffer::Load(std::string_view Bytes) {
    char* Block = static_cast<char*>(std::malloc(Bytes.size() + 2));
    if (!Block) throw std::bad_alloc();
    std::memcpy(Block, Bytes.data(), Bytes.size());
    Adopt(Block, Bytes.size(), Bytes.size() + 2);
}

void TPaneBuffer::Adopt(char* Block, std::size_t Size, std::size_t Room) {
    Clear();
    Loaded = Block;
    try {
        // The pane text is never longer than the bytes and their line end.
        if (Room < Size + 2) {
            char* Grown = static_cast<char*>(std::realloc(Loaded, Size + 2));
            if (!Grown) throw std::bad_alloc();
            Loaded = Grown;
        }
        // Pages that are reserved and never written cost nothing; growing would copy.
        Starts.reserve(Size / 8 + 16);
        Length = ToPaneText({Loaded, Size}, Loaded, Starts);
        if (Length > 0) {
            Pieces.emplace_back(Loaded, Length);
            PieceStarts.push_back(0);
        }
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
    for (std::size_t Piece = Count > 0 ? PieceAt(Pos) : Pieces.size(); Count > 0; ++Piece) {
        const std::string_view Part = Pieces[Piece].substr(Pos - PieceStarts[Piece], Count);
        Bytes.append(Part);
        Pos += Part.size();
        Count -= Part.size();
    }
    return Bytes;
}

std::size_t TPaneBuffer::PieceAt(std::size_t Pos) const noexcept {
    return static_cast<std::size_t>(std::upper_bound(PieceStarts.begin(), PieceStarts.end(), Pos) -
                                    PieceStarts.begin()) -
           1;
}

// The index of the piece that starts at Pos, splitting the one that holds it if need be; the
// number of pieces when Pos is the end.
std::size_t TPaneBuffer::SplitAt(std::size_t Pos) {
    if (Pos == Length) return Pieces.size();
    const std::size_t Piece = PieceAt(Pos);
    const std::size_t Into = Pos - PieceStarts[Piece];
    if (Into == 0) return Piece;
    const std::string_view Whole = Pieces[Piece];
    Pieces[Piece] = Whole.substr(0, Into);
    Pieces.insert(Pieces.begin() + static_cast<std::ptrdiff_t>(Piece) + 1, Whole.substr(Into));
    PieceStarts.insert(PieceStarts.begin() + static_cast<std::ptrdiff_t>(Piece) + 1, Pos);
    return Piece + 1;
}

std::string_view TPaneBuffer::Store(std::string_view Bytes) {
    if (Bytes.size() > AddedRoom - AddedUsed) {
        AddedRoom = std::max(Bytes.size(), AddedBlock);
        Added.push_back(std::make_unique_for_overwrite<char[]>(AddedRoom));
        AddedUsed = 0;
    }
    char* To = Added.back().get() + AddedUsed;
    std::memcpy(To, Bytes.data(), Bytes.size());
    AddedUsed += Bytes.size();
    return {To, Bytes.size()};
}

std::size_t TPaneBuffer::SavedLineCount() const noexcept {
    const std::size_t Lines = LineCount();
    return LineStart(Lines - 1) == Length ? Lines - 1 : Lines;
}

std::size_t TPaneBuffer::LineStart(std::size_t Line) const noexcept {
    return Line < StartsGap ? Starts[Line] : Length - Starts[Line + StartsGapEnd - StartsGap];
}

std::size_t TPaneBuffer::LineEnd(std::size_t Line) const noexcept {
    return Line + 1 < LineCount() ? LineStart(Line + 1) - 2 : Length;
}

std::size_t TPaneBuffer::LineOf(std::size_t Pos) const noexcept {
    // The last line that starts at or before Pos; line 0 starts at 0.
    std::size_t Low = 0, High = LineCount();
    while (High - Low > 1) {
        const std::size_t Middle = Low + (High - Low) / 2;
        (LineStart(Middle) <= Pos ? Low : High) = Middle;
    }
    return Low;
}

void TPaneBuffer::Replace(std::size_t Pos, std::size_t Count, std::string_view Inserted) {
    if (Starts.size() < LineCount() + Inserted.size() / 2 + 1) {
        // Room for every CR LF that the insertion may bring, at the gap.
        const std::size_t More = std::max(Inserted.size() / 2 + 1, Starts.size() / 8 + 16);
        Starts.insert(Starts.begin() + static_cast<std::ptrdiff_t>(StartsGapEnd), More, 0);
        StartsGapEnd += More;
    }
    // An edit can make or break a CR LF at either of its ends: the starts right after the bytes
    // it touches are dropped and found again.
    const std::size_t First = LineOf(Pos) + 1;
    const std::size_t Last = LineOf(std::min(Pos + Count + 1, Length)) + 1;
    MoveStartsGap(First);
    StartsGapEnd += Last - First;

    // The edit covers whole pieces once they are split at its ends.
    const std::size_t From = SplitAt(Pos);
    const std::size_t To = SplitAt(Pos + Count);
    Pieces.erase(Pieces.begin() + static_cast<std::ptrdiff_t>(From),
                 Pieces.begin() + static_cast<std::ptrdiff_t>(To));
    std::size_t Changed = From;
    if (!Inserted.empty()) {
        const std::string_view Stored = Store(Inserted);
        // Typing goes on where the piece before ends in the same block: that piece grows.
        const char* Block = Added.back().get();
        if (From > 0 && Pieces[From - 1].data() >= Block &&
            Pieces[From - 1].data() < Stored.data() &&
            Pieces[From - 1].data() + Pieces[From - 1].size() == Stored.data()) {
            Pieces[From - 1] = {Pieces[From - 1].data(), Pieces[From - 1].size() + Stored.size()};
            Changed = From - 1;
        } else {
            Pieces.insert(Pieces.begin() + static_cast<std::ptrdiff_t>(From), Stored);
        }
    }
    Length = Length - Count + Inserted.size();
    PieceStarts.resize(Pieces.size());
    for (std::size_t Piece = Changed; Piece < Pieces.size(); ++Piece)
        PieceStarts[Piece] = Piece == 0 ? 0 : PieceStarts[Piece - 1] + Pieces[Piece - 1].size();

    for (std::size_t K = Pos > 0 ? Pos - 1 : 0; K < Pos + Inserted.size() && K + 1 < Length; ++K)
        if (At(K) == '\r' && At(K + 1) == '\n') Starts[StartsGap++] = K + 2;
}

void TPaneBuffer::MoveStartsGap(std::size_t Index) {
    while (StartsGap > Index) {
        --StartsGap;
        Starts[--StartsGapEnd] = Length - Starts[StartsGap];
    }
    while (StartsGap < Index)
        Starts[StartsGap++] = Length - Starts[StartsGapEnd++];
}
