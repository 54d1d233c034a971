// The one gap vector under the pane's indexes (the line starts, the UTF-16 counts): items in
// order in one vector with a gap at the last edit, as Scintilla's SplitVector keeps them. Pure:
// no Qt.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Items, each an offset (or a pair of offsets) into a text. Invariants:
//  - 1 <= Gap <= GapEnd <= Items.size(): the first item is always before the gap;
//  - Items[0, Gap) count from the start of the text, Items[GapEnd, size) from its end, Total, so
//    that an edit, which changes Total, moves none of the items after it.
// Typing on in one place costs the same in a text of any size; an edit elsewhere moves the gap
// there first, which costs with the number of items between.
template <class T>
class TGapVector {
public:
    explicit TGapVector(T First = {}) : Items{First} {}

    // Takes over Found, the items of a text whose end is at Total, and keeps the room left in
    // its capacity for the items that edits bring: pages that are reserved and never written
    // cost nothing, and growing would copy.
    void Adopt(std::vector<T> Found, T TextTotal) {
        Items = std::move(Found);
        Total = TextTotal;
        Gap = Items.size();
        Items.resize(Items.size() +
                     std::min(Items.capacity() - Items.size(), Items.size() / 8 + 16));
        GapEnd = Items.size();
    }

    std::size_t Count() const noexcept { return Items.size() - (GapEnd - Gap); }
    T At(std::size_t Index) const noexcept {
        return Index < Gap ? Items[Index] : Total - Items[Index + GapEnd - Gap];
    }
    // The last item whose Key is at or below Value; the first where none is.
    template <class F>
    std::size_t LastAtOrBelow(std::size_t Value, F Key) const noexcept {
        std::size_t Low = 0, High = Count();
        while (High - Low > 1) {
            const std::size_t Middle = Low + (High - Low) / 2;
            (Key(At(Middle)) <= Value ? Low : High) = Middle;
        }
        return Low;
    }

    // Where the text ends, as the items after the gap count from it.
    T End() const noexcept { return Total; }
    void SetEnd(T TextTotal) noexcept { Total = TextTotal; }

    // Puts the gap before item Index. The items cross the gap in steps no longer than the gap,
    // so that no step writes where it still reads, on locals rather than members, which the
    // items' stores could alias: each step is then one loop the compiler vectorizes. Moving the
    // gap of 30 million line starts to the middle took 7 ms so, against 17 item by item.
    void MoveGap(std::size_t Index) {
        T* const Data = Items.data();
        const T End = Total;
        std::size_t From = Gap, To = GapEnd;
        const std::size_t Room = To - From;
        while (From > Index) {
            const std::size_t Step = Room > 0 ? std::min(From - Index, Room) : From - Index;
            const T* const Read = Data + (From - Step);
            T* const Written = Data + (To - Step);
            for (std::size_t I = 0; I < Step; ++I)
                Written[I] = End - Read[I];
            From -= Step;
            To -= Step;
        }
        while (From < Index) {
            const std::size_t Step = Room > 0 ? std::min(Index - From, Room) : Index - From;
            const T* const Read = Data + To;
            T* const Written = Data + From;
            for (std::size_t I = 0; I < Step; ++I)
                Written[I] = End - Read[I];
            From += Step;
            To += Step;
        }
        Gap = From;
        GapEnd = To;
    }
    // Room for at least More items at the gap.
    void Reserve(std::size_t More) {
        if (GapEnd - Gap >= More) return;
        const std::size_t Grown = std::max(More, Items.size() / 8 + 16);
        Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(GapEnd), Grown, T{});
        GapEnd += Grown;
    }
    // Adds an item at the gap, after those before it.
    void Add(T Item) {
        Reserve(1);
        Items[Gap++] = Item;
    }
    // Drops Count items after the gap.
    void Drop(std::size_t Count) noexcept { GapEnd += Count; }
    // How many items follow the gap.
    std::size_t AfterGap() const noexcept { return Items.size() - GapEnd; }
    // Where the gap is: the index of the first item after it.
    std::size_t GapAt() const noexcept { return Gap; }

    // An empty string while the gap's invariants hold, else what breaks them, named by What.
    std::string CheckGap(const char* What) const {
        if (Gap >= 1 && Gap <= GapEnd && GapEnd <= Items.size()) return {};
        return std::string(What) + ": gap [" + std::to_string(Gap) + ", " + std::to_string(GapEnd) +
               ") out of 1 to " + std::to_string(Items.size());
    }

private:
    std::vector<T> Items;
    std::size_t Gap = 1;
    std::size_t GapEnd = 1;
    T Total{};
};
