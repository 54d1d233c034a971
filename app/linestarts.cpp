#include "linestarts.h"

#include <algorithm>
#include <utility>

void TLineStarts::Adopt(std::vector<std::size_t> Found, std::size_t TextLength) {
    Starts = std::move(Found);
    Length = TextLength;
    Gap = Starts.size();
    // Room for the starts of the first edits, where the vector has it: pages that are reserved
    // and never written cost nothing, and growing would copy.
    Starts.resize(Starts.size() +
                  std::min(Starts.capacity() - Starts.size(), Starts.size() / 8 + 16));
    GapEnd = Starts.size();
}

std::size_t TLineStarts::LineOf(std::size_t Pos) const noexcept {
    std::size_t Low = 0, High = Count();
    while (High - Low > 1) {
        const std::size_t Middle = Low + (High - Low) / 2;
        (Start(Middle) <= Pos ? Low : High) = Middle;
    }
    return Low;
}

void TLineStarts::Replace(std::size_t Pos, std::size_t Count, std::size_t Inserted,
                          std::size_t NewStarts) {
    if (Starts.size() < this->Count() + NewStarts) {
        // Room for every start that the insertion may bring, at the gap.
        const std::size_t More = std::max(NewStarts, Starts.size() / 8 + 16);
        Starts.insert(Starts.begin() + static_cast<std::ptrdiff_t>(GapEnd), More, 0);
        GapEnd += More;
    }
    const std::size_t First = LineOf(Pos) + 1;
    const std::size_t Last = LineOf(std::min(Pos + Count + 1, Length)) + 1;
    MoveGap(First);
    GapEnd += Last - First;
    Length = Length - Count + Inserted;
}

void TLineStarts::MoveGap(std::size_t Index) {
    while (Gap > Index) {
        --Gap;
        Starts[--GapEnd] = Length - Starts[Gap];
    }
    while (Gap < Index)
        Starts[Gap++] = Length - Starts[GapEnd++];
}

std::string TLineStarts::Check() const {
    if (Gap < 1 || Gap > GapEnd || GapEnd > Starts.size())
        return "line starts: gap [" + std::to_string(Gap) + ", " + std::to_string(GapEnd) +
               ") out of 1 to " + std::to_string(Starts.size());
    if (Starts[0] != 0) return "line starts: the first is " + std::to_string(Starts[0]);
    for (std::size_t Line = 1; Line < Count(); ++Line) {
        // A distance longer than the text wraps around, past Length.
        if (Start(Line) < Start(Line - 1) + 2 || Start(Line) > Length)
            return "line starts: line " + std::to_string(Line) + " starts at " +
                   std::to_string(Start(Line)) + " after " + std::to_string(Start(Line - 1)) +
                   " in a text of " + std::to_string(Length);
    }
    return {};
}
