#include "panebuffer.h"

#include "panetext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Inserted bytes are kept in blocks of at least this size, so that typing fills one block.
constexpr std::size_t AddedBlock = std::size_t{64} * 1024;

std::size_t CountLfs(std::string_view Bytes) {
    std::size_t Found = 0;
    const char* const End = Bytes.data() + Bytes.size();
    for (const char* Lf = Bytes.data();
         (Lf = static_cast<const char*>(std::memchr(Lf, '\n', End - Lf))) != nullptr; ++Lf)
        ++Found;
    return Found;
}

} // namespace

void TFreeBlock::operator()(char* Block) const noexcept {
    std::free(Block);
}

TPaneBuffer::~TPaneBuffer() = default;

void TPaneBuffer::Swap(TPaneBuffer& Other) noexcept {
    Loaded.swap(Other.Loaded);
    Added.swap(Other.Added);
    std::swap(AddedUsed, Other.AddedUsed);
    std::swap(AddedRoom, Other.AddedRoom);
    std::swap(AddedTotal, Other.AddedTotal);
    Pieces.swap(Other.Pieces);
    PieceStarts.swap(Other.PieceStarts);
    std::swap(Length, Other.Length);
    std::swap(Starts, Other.Starts);
    std::swap(Utf16, Other.Utf16);
    std::swap(Long, Other.Long);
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
    TOwnedBlock Owned(Block);
    Clear();
    TPaneBuilder Built;
    Built.Add(Owned.release(), 0, Size, Room);
    *this = Built.Finish();
}

void TPaneBuilder::Add(char* Block, std::size_t From, std::size_t Size, std::size_t Capacity) {
    TPart Part{TOwnedBlock(Block), From, Size, Capacity};
    if (Cut || From == Size) return;
    Utf16.Sound = false;
    if (Held.Block) {
        // Both parts in one block, Held's: a copy only where a part ends with a CR or a byte that
        // is not ASCII, which no part of the converter's does.
        const std::size_t Bytes = Held.Size + (Size - From);
        char* Joined = static_cast<char*>(std::realloc(Held.Block.get(), Bytes + 2));
        if (!Joined) throw std::bad_alloc();
        (void)Held.Block.release();
        Held.Block.reset(Joined);
        std::memcpy(Joined + Held.Size, Block + From, Size - From);
        Held.Size = Bytes;
        Held.Capacity = Bytes + 2;
        Part = std::move(Held);
        Held = {};
    }
    if (EndsAPart({Part.Block.get() + Part.From, Part.Size - Part.From}))
        Make(std::move(Part));
    else
        Held = std::move(Part);
}

void TPaneBuilder::Add(char* Block, std::size_t From, std::size_t Size, std::size_t Capacity,
                       const std::vector<std::size_t>& LineStarts, const TUtf16Counts* Counts) {
    // The starts were found with the bytes before From, which the part does not follow in the
    // text: they hold for the part alone only where those bytes end a part themselves, so that
    // no CR LF and no character spans From.
    if (Cut || Held.Block || !EndsAPart({Block + From, Size - From}) ||
        (From > 0 && !EndsAPart({Block, From})))
        return Add(Block, From, Size, Capacity);
    TPart Part{TOwnedBlock(Block), From, Size, Capacity};
    const auto First = std::upper_bound(LineStarts.begin(), LineStarts.end(), From);
    ReserveStarts(static_cast<std::size_t>(LineStarts.end() - First));
    for (auto Start = First; Start != LineStarts.end(); ++Start)
        Found.push_back(Text.Length + *Start - From);
    FindLongLines();
    if (From < Size) AddCounts(Block, From, Counts);
    Keep(std::move(Part), Size - From);
}

// The part from From on of Block, counted in Counts from its start, is the text's next piece.
void TPaneBuilder::AddCounts(const char* Block, std::size_t From, const TUtf16Counts* Counts) {
    if (!Utf16.Counting || !Utf16.Sound) return;
    if (!Counts) {
        Utf16.Sound = false;
        return;
    }
    using TMark = TUtf16Blocks::TMark;
    const auto Last = std::upper_bound(Counts->Marks.begin(), Counts->Marks.end(), From,
                                       [](std::size_t Pos, TMark Mark) { return Pos < Mark.Pos; });
    const TMark Before = Last == Counts->Marks.begin() ? TMark{} : *(Last - 1);
    const std::size_t Skipped =
        Before.Units + Utf16Units({Block + Before.Pos, From - Before.Pos}); // before From
    // The first part starts at the text's first mark; each later one gets a mark of its own.
    if (Text.Length > 0) Utf16.Marks.push_back({Text.Length, Utf16.Units});
    for (auto Mark = Last; Mark != Counts->Marks.end(); ++Mark)
        Utf16.Marks.push_back(
            {Text.Length + Mark->Pos - From, Utf16.Units + Mark->Units - Skipped});
    Utf16.Units += Counts->Units - Skipped;
}

TPaneBuilder::TPaneBuilder(std::size_t Lines, std::size_t LongLine) {
    Found.reserve(Lines + 1);
    Text.Long.Known = true;
    Text.Long.Longer = LongLine;
}

// The lines that end at the starts indexed since the last call, while those are in the cache.
void TPaneBuilder::FindLongLines() {
    TPaneBuffer::TLongLines& Long = Text.Long;
    if (!Long.Known) return;
    for (; Checked < Found.size(); ++Checked)
        if (Found[Checked] - Found[Checked - 1] - 2 > Long.Longer)
            Long.Lines.push_back(Checked - 1);
}

void TPaneBuilder::ReserveStarts(std::size_t More) {
    // Pages that are reserved and never written cost nothing; growing would copy.
    const std::size_t Expected = Found.size() + More;
    if (Found.capacity() < Expected) Found.reserve(std::max(Expected, 2 * Found.capacity()));
}

void TPaneBuilder::Make(TPart Part) {
    char* const Bytes = Part.Block.get() + Part.From;
    ReserveStarts((Part.Size - Part.From) / 8 + 16);
    const std::size_t Made =
        ToPanePart({Bytes, Part.Size - Part.From}, Bytes, Found, Text.Length, Cut);
    FindLongLines();
    Keep(std::move(Part), Made);
}

// Made bytes of the part from its From on are pane text, and the text's next piece.
void TPaneBuilder::Keep(TPart Part, std::size_t Made) {
    char* const Bytes = Part.Block.get() + Part.From;
    Text.Loaded.push_back(std::move(Part.Block));
    if (Made == 0) return;
    Text.Pieces.emplace_back(Bytes, Made);
    Text.PieceStarts.push_back(Text.Length);
    Text.Length += Made;
    Room = Part.Capacity - Part.From - Made;
}

TPaneBuffer TPaneBuilder::Finish() {
    if (Held.Block) {
        TPart Last = std::move(Held);
        Held = {};
        // No part follows: whatever it ends with, it is made apart.
        Make(std::move(Last));
    }
    // The text's line end goes after its last piece, in that piece's block, grown if need be.
    if (!Cut) {
        if (Text.Pieces.empty()) {
            TOwnedBlock Block(static_cast<char*>(std::malloc(2)));
            if (!Block) throw std::bad_alloc();
            Text.Pieces.emplace_back(Block.get(), 0);
            Text.PieceStarts.push_back(0);
            Text.Loaded.push_back(std::move(Block));
            Room = 2;
        }
        // The last piece lies in the last block: a part adds a block without a piece only when
        // a byte 0 cuts the text there, and then no line end follows.
        std::string_view& Last = Text.Pieces.back();
        char* Block = Text.Loaded.back().get();
        const auto Offset = static_cast<std::size_t>(Last.data() - Block);
        if (Room < 2) {
            char* const Grown = static_cast<char*>(std::realloc(Block, Offset + Last.size() + 2));
            if (!Grown) throw std::bad_alloc();
            (void)Text.Loaded.back().release();
            Text.Loaded.back().reset(Grown);
            Block = Grown;
        }
        Block[Offset + Last.size()] = '\r';
        Block[Offset + Last.size() + 1] = '\n';
        Last = {Block + Offset, Last.size() + 2};
        Text.Length += 2;
        Found.push_back(Text.Length);
    }
    FindLongLines();
    // The last line, which no CR LF ends.
    if (Text.Long.Known && Text.Length - Found.back() > Text.Long.Longer)
        Text.Long.Lines.push_back(Found.size() - 1);
    Text.Starts.Adopt(std::move(Found), Text.Length);
    if (Utf16.Counting && Utf16.Sound && !Cut) {
        Text.Utf16.Start(Text.Length, Utf16.Units + 2); // and the line end
        for (const TUtf16Blocks::TMark Mark : Utf16.Marks)
            Text.Utf16.Add(Mark);
    }
    Utf16 = {Utf16.Counting, true, {}, 0};
    TPaneBuffer Made(std::move(Text));
    Found = {0};
    Checked = 1;
    Room = 0;
    Cut = false;
    Text.Long = {Made.Long.Longer, Made.Long.Known, {}};
    return Made;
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

char* TPaneBuffer::InsertRoom(std::size_t Size) {
    if (Size > AddedRoom - AddedUsed) {
        const std::size_t Room = std::max(Size, AddedBlock);
        Added.push_back(std::make_unique_for_overwrite<char[]>(Room));
        AddedRoom = Room;
        AddedUsed = 0;
        AddedTotal += Room;
    }
    return Added.back().get() + AddedUsed;
}

std::string_view TPaneBuffer::Keep(std::string_view Bytes) {
    if (Bytes.empty()) return {};
    const bool InPlace = !Added.empty() && Bytes.data() == Added.back().get() + AddedUsed &&
                         Bytes.size() <= AddedRoom - AddedUsed;
    char* To = InPlace ? Added.back().get() + AddedUsed : InsertRoom(Bytes.size());
    if (!InPlace) std::memcpy(To, Bytes.data(), Bytes.size());
    AddedUsed += Bytes.size();
    return {To, Bytes.size()};
}

TSpans TPaneBuffer::Spans(std::size_t Pos, std::size_t Count) const {
    TSpans Held;
    ForEachPart(Pos, Pos + Count, [&](std::string_view Part) {
        Held.Append(Part);
        return true;
    });
    return Held;
}

std::size_t TPaneBuffer::SavedLineCount() const noexcept {
    const std::size_t Lines = LineCount();
    return LineStart(Lines - 1) == Length ? Lines - 1 : Lines;
}

std::size_t TPaneBuffer::LineEnd(std::size_t Line) const noexcept {
    return Line + 1 < LineCount() ? LineStart(Line + 1) - 2 : Length;
}

std::vector<std::size_t> TPaneBuffer::LinesLongerThan(std::size_t Bytes) const {
    if (Long.Known && Long.Longer == Bytes) return Long.Lines;
    std::vector<std::size_t> Lines;
    for (std::size_t Line = 0; Line < LineCount(); ++Line)
        if (LineEnd(Line) - LineStart(Line) > Bytes) Lines.push_back(Line);
    return Lines;
}

void TPaneBuffer::Replace(std::size_t Pos, std::size_t Count, const TSpans& Inserted) {
    Long = {};
    const std::size_t RemovedUnits = Utf16.Built() ? Utf16UnitsIn(Pos, Pos + Count) : 0;
    // Each line start that the edit brings follows an inserted LF, but one: the start after an
    // inserted last CR and the LF that was there.
    std::size_t NewStarts = 1;
    for (std::string_view Part : Inserted.Parts())
        NewStarts += CountLfs(Part);
    Starts.Replace(Pos, Count, Inserted.Size(), NewStarts);

    // The edit covers whole pieces once they are split at its ends.
    const std::size_t From = SplitAt(Pos);
    const std::size_t To = SplitAt(Pos + Count);
    Pieces.erase(Pieces.begin() + static_cast<std::ptrdiff_t>(From),
                 Pieces.begin() + static_cast<std::ptrdiff_t>(To));
    std::size_t Changed = From;
    const std::vector<std::string_view>& Parts = Inserted.Parts();
    auto Rest = Parts.begin();
    if (!Parts.empty() && From > 0) {
        // Typing goes on where the piece before ends in the same block: that piece grows.
        const char* Block = Added.empty() ? nullptr : Added.back().get();
        const std::string_view Before = Pieces[From - 1];
        if (Block && Before.data() >= Block && Parts[0].data() < Block + AddedRoom &&
            Before.data() + Before.size() == Parts[0].data()) {
            Pieces[From - 1] = {Before.data(), Before.size() + Parts[0].size()};
            Changed = From - 1;
            ++Rest;
        }
    }
    Pieces.insert(Pieces.begin() + static_cast<std::ptrdiff_t>(From), Rest, Parts.end());
    Length = Length - Count + Inserted.Size();
    PieceStarts.resize(Pieces.size());
    for (std::size_t Piece = Changed; Piece < Pieces.size(); ++Piece)
        PieceStarts[Piece] = Piece == 0 ? 0 : PieceStarts[Piece - 1] + Pieces[Piece - 1].size();

    // The starts from Pos on, up to the one after the byte that follows the insertion. An LF
    // at Pos - 1 ends a line that starts at Pos, which the edit did not touch.
    const std::size_t ScanFrom = Pos > 0 ? Pos - 1 : 0;
    std::size_t At = ScanFrom;
    char Before = 0;
    ForEachPart(ScanFrom, std::min(Pos + Inserted.Size() + 1, Length), [&](std::string_view Part) {
        const char* const Begin = Part.data();
        const char* const End = Begin + Part.size();
        for (const char* Lf = Begin;
             (Lf = static_cast<const char*>(std::memchr(Lf, '\n', End - Lf))) != nullptr; ++Lf)
            if ((Lf == Begin ? Before : Lf[-1]) == '\r')
                Starts.Add(At + static_cast<std::size_t>(Lf - Begin) + 1);
        Before = Part.back();
        At += Part.size();
        return true;
    });

    TUtf16Blocks::TMark Block;
    std::size_t BlockEnd = 0;
    std::size_t InsertedUnits = 0;
    if (Utf16.Built())
        for (std::string_view Part : Parts)
            InsertedUnits += Utf16Units(Part);
    if (Utf16.Built() &&
        Utf16.Replace(Pos, Count, RemovedUnits, Inserted.Size(), InsertedUnits, Block, BlockEnd))
        MarkUtf16(Block, BlockEnd);
}

template <class F>
void TPaneBuffer::ForEachPart(std::size_t From, std::size_t To, F Visit) const {
    for (std::size_t Piece = From < To ? PieceAt(From) : Pieces.size(); From < To; ++Piece) {
        const std::string_view Part = Pieces[Piece].substr(From - PieceStarts[Piece], To - From);
        if (!Visit(Part)) return;
        From += Part.size();
    }
}

std::size_t TPaneBuffer::Utf16UnitsIn(std::size_t From, std::size_t To) const {
    std::size_t Units = 0;
    ForEachPart(From, To, [&](std::string_view Part) {
        Units += Utf16Units(Part);
        return true;
    });
    return Units;
}

// A screen reader's first question counts the whole text, which for a gigabyte is a pass of
// a fifth of a second on one thread: a text of at least two shares of this many bytes is
// counted on as many threads as it has shares and the machine has cores, each share from a
// character start of its own.
constexpr std::size_t CountShare = std::size_t{16} << 20;

void TPaneBuffer::CountUtf16() const {
    Utf16.Start(Length, 0);
    const std::size_t Threads = std::min<std::size_t>(
        std::max(1u, std::thread::hardware_concurrency()), Length / CountShare);
    if (Threads < 2) {
        // In one pass: the units of the whole are where the marks' count ends.
        Utf16.CountedUnits(MarkUtf16({}, Length).Units);
        return;
    }
    std::vector<std::size_t> Bounds(Threads + 1, Length);
    Bounds[0] = 0;
    for (std::size_t Share = 1; Share < Threads; ++Share) {
        std::size_t Bound = Length / Threads * Share;
        while ((static_cast<unsigned char>(At(Bound)) & 0xC0) == 0x80)
            ++Bound;
        Bounds[Share] = Bound;
    }
    // Each share's marks count its units from its start.
    struct TShare {
        std::vector<TUtf16Blocks::TMark> Marks;
        std::size_t Units = 0;
    };
    std::vector<TShare> Shares(Threads);
    const auto Count = [&](std::size_t Share) {
        Shares[Share].Units =
            MarksOf({Bounds[Share], 0}, Bounds[Share + 1], [&](TUtf16Blocks::TMark Mark) {
                Shares[Share].Marks.push_back(Mark);
            }).Units;
    };
    std::vector<std::thread> Others;
    try {
        for (std::size_t Share = 1; Share < Threads; ++Share)
            Others.emplace_back(Count, Share);
    } catch (const std::system_error&) { // fewer threads to be had: this one counts the rest
    }
    Count(0);
    for (std::size_t Share = Others.size() + 1; Share < Threads; ++Share)
        Count(Share);
    for (std::thread& Other : Others)
        Other.join();
    std::size_t Units = 0;
    for (std::size_t Share = 0; Share < Threads; ++Share) {
        if (Share > 0) Utf16.Add({Bounds[Share], Units});
        for (const TUtf16Blocks::TMark Mark : Shares[Share].Marks)
            Utf16.Add({Mark.Pos, Units + Mark.Units});
        Units += Shares[Share].Units;
    }
    Utf16.CountedUnits(Units);
}

TUtf16Blocks::TMark TPaneBuffer::MarkUtf16(TUtf16Blocks::TMark Mark, std::size_t End) const {
    return MarksOf(Mark, End, [this](TUtf16Blocks::TMark Next) { Utf16.Add(Next); });
}

// Gives Take the marks of the bytes from Mark up to End: one at the first character start after
// each block. Gives the count at End.
template <class F>
TUtf16Blocks::TMark TPaneBuffer::MarksOf(TUtf16Blocks::TMark Mark, std::size_t End, F Take) const {
    std::size_t Next = Mark.Pos + TUtf16Blocks::BlockBytes;
    ForEachPart(Mark.Pos, End, [&](std::string_view Part) {
        while (!Part.empty()) {
            if (Mark.Pos >= Next && (static_cast<unsigned char>(Part.front()) & 0xC0) != 0x80) {
                Take(Mark);
                Next = Mark.Pos + TUtf16Blocks::BlockBytes;
            }
            const std::size_t Take = Mark.Pos < Next ? std::min(Part.size(), Next - Mark.Pos) : 1;
            Mark.Units += Utf16Units(Part.substr(0, Take));
            Mark.Pos += Take;
            Part.remove_prefix(Take);
        }
        return true;
    });
    return Mark;
}

std::size_t TPaneBuffer::Utf16Offset(std::size_t Pos) const {
    if (!Utf16.Built()) CountUtf16();
    Pos = std::min(Pos, Length);
    const TUtf16Blocks::TMark Mark = Utf16.BeforePos(Pos);
    return Mark.Units + Utf16UnitsIn(Mark.Pos, Pos);
}

std::size_t TPaneBuffer::Utf16Position(std::size_t Offset) const {
    if (!Utf16.Built()) CountUtf16();
    TUtf16Blocks::TMark Mark = Utf16.BeforeUnits(Offset);
    bool Found = false;
    ForEachPart(Mark.Pos, Length, [&](std::string_view Part) {
        for (const char Byte : Part) {
            const auto Value = static_cast<unsigned char>(Byte);
            if ((Value & 0xC0) != 0x80) {
                if (Mark.Units >= Offset) {
                    Found = true;
                    return false;
                }
                Mark.Units += Value >= 0xF0 ? 2 : 1;
            }
            ++Mark.Pos;
        }
        return true;
    });
    return Found ? Mark.Pos : Length;
}

std::string TPaneBuffer::Check() const {
    if (PieceStarts.size() != Pieces.size())
        return std::to_string(Pieces.size()) + " pieces with " +
               std::to_string(PieceStarts.size()) + " starts";
    std::size_t Sum = 0;
    for (std::size_t Piece = 0; Piece < Pieces.size(); ++Piece) {
        if (Pieces[Piece].empty()) return "piece " + std::to_string(Piece) + " is empty";
        if (PieceStarts[Piece] != Sum)
            return "piece " + std::to_string(Piece) + " starts at " +
                   std::to_string(PieceStarts[Piece]) + ", after " + std::to_string(Sum) + " bytes";
        Sum += Pieces[Piece].size();
    }
    if (Sum != Length)
        return "the pieces hold " + std::to_string(Sum) + " bytes of " + std::to_string(Length);
    if (Starts.TextLength() != Length)
        return "line starts of a text of " + std::to_string(Starts.TextLength()) + " bytes in " +
               std::to_string(Length);
    if (std::string Broken = Starts.Check(); !Broken.empty()) return Broken;
    // The starts after the first, against the CR LFs of the text.
    std::size_t Line = 1, Pos = 0;
    char Before = 0;
    for (std::string_view Part : Pieces) {
        for (char Byte : Part) {
            ++Pos;
            const bool Ends = Before == '\r' && Byte == '\n';
            const bool Begins = Line < LineCount() && LineStart(Line) == Pos;
            if (Ends != Begins)
                return Ends ? "no line starts after the CR LF at " + std::to_string(Pos - 2)
                            : "line " + std::to_string(Line) + " starts at " + std::to_string(Pos) +
                                  ", after no CR LF";
            Line += Begins ? 1 : 0;
            Before = Byte;
        }
    }
    if (Line != LineCount())
        return std::to_string(LineCount()) + " lines, " + std::to_string(Line) + " found";
    return CheckUtf16();
}

std::string TPaneBuffer::CheckUtf16() const {
    if (!Utf16.Built()) return {};
    if (std::string Broken = Utf16.Check(); !Broken.empty()) return Broken;
    if (Utf16.TextLength() != Length)
        return "UTF-16 counts of a text of " + std::to_string(Utf16.TextLength()) + " bytes in " +
               std::to_string(Length);
    // Each mark, and the end, against a count of the text.
    // Mark 0, at 0, TUtf16Blocks checks itself.
    TUtf16Blocks::TMark Counted;
    std::size_t Mark = 1;
    for (std::string_view Part : Pieces) {
        for (const char Byte : Part) {
            if (Mark < Utf16.Count() && Utf16.At(Mark).Pos == Counted.Pos) {
                if ((static_cast<unsigned char>(Byte) & 0xC0) == 0x80)
                    return "UTF-16 mark " + std::to_string(Mark) + " at " +
                           std::to_string(Counted.Pos) + ", inside a character";
                if (Utf16.At(Mark).Units != Counted.Units)
                    return "UTF-16 mark " + std::to_string(Mark) + " at " +
                           std::to_string(Counted.Pos) + " counts " +
                           std::to_string(Utf16.At(Mark).Units) + " units of " +
                           std::to_string(Counted.Units);
                ++Mark;
            }
            Counted.Units += Utf16Units({&Byte, 1});
            ++Counted.Pos;
        }
    }
    if (Mark != Utf16.Count())
        return "UTF-16 marks: " + std::to_string(Utf16.Count()) + ", " + std::to_string(Mark) +
               " found in the text";
    if (Utf16.TextUnits() != Counted.Units)
        return "UTF-16 counts: " + std::to_string(Utf16.TextUnits()) + " units in the text, " +
               std::to_string(Counted.Units) + " counted";
    return {};
}
