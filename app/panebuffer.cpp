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
    Spans.swap(Other.Spans);
    SpanStarts.swap(Other.SpanStarts);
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
            Spans.emplace_back(Loaded, Length);
            SpanStarts.push_back(0);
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
    for (std::size_t Span = Count > 0 ? SpanAt(Pos) : Spans.size(); Count > 0; ++Span) {
        const std::string_view Part = Spans[Span].substr(Pos - SpanStarts[Span], Count);
        Bytes.append(Part);
        Pos += Part.size();
        Count -= Part.size();
    }
    return Bytes;
}

std::size_t TPaneBuffer::SpanAt(std::size_t Pos) const noexcept {
    return static_cast<std::size_t>(std::upper_bound(SpanStarts.begin(), SpanStarts.end(), Pos) -
                                    SpanStarts.begin()) -
           1;
}

// The index of the span that starts at Pos, splitting the one that holds it if need be; the
// number of spans when Pos is the end.
std::size_t TPaneBuffer::SplitAt(std::size_t Pos) {
    if (Pos == Length) return Spans.size();
    const std::size_t Span = SpanAt(Pos);
    const std::size_t Into = Pos - SpanStarts[Span];
    if (Into == 0) return Span;
    const std::string_view Whole = Spans[Span];
    Spans[Span] = Whole.substr(0, Into);
    Spans.insert(Spans.begin() + static_cast<std::ptrdiff_t>(Span) + 1, Whole.substr(Into));
    SpanStarts.insert(SpanStarts.begin() + static_cast<std::ptrdiff_t>(Span) + 1, Pos);
    return Span + 1;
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

    // The edit covers whole spans once they are split at its ends.
    const std::size_t From = SplitAt(Pos);
    const std::size_t To = SplitAt(Pos + Count);
    Spans.erase(Spans.begin() + static_cast<std::ptrdiff_t>(From),
                Spans.begin() + static_cast<std::ptrdiff_t>(To));
    std::size_t Changed = From;
    if (!Inserted.empty()) {
        const std::string_view Stored = Store(Inserted);
        // Typing goes on where the span before ends in the same block: that span grows.
        const char* Block = Added.back().get();
        if (From > 0 && Spans[From - 1].data() >= Block && Spans[From - 1].data() < Stored.data() &&
            Spans[From - 1].data() + Spans[From - 1].size() == Stored.data()) {
            Spans[From - 1] = {Spans[From - 1].data(), Spans[From - 1].size() + Stored.size()};
            Changed = From - 1;
        } else {
            Spans.insert(Spans.begin() + static_cast<std::ptrdiff_t>(From), Stored);
        }
    }
    Length = Length - Count + Inserted.size();
    SpanStarts.resize(Spans.size());
    for (std::size_t Span = Changed; Span < Spans.size(); ++Span)
        SpanStarts[Span] = Span == 0 ? 0 : SpanStarts[Span - 1] + Spans[Span - 1].size();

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
