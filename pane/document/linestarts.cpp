/*
 * Drops the line starts an edit touches by bringing the gap to them, so that the caller can add
 * new ones, and checks the starts' order and spacing.
 */
#include "linestarts.h"

#include <algorithm>

void TLineStarts::Replace(std::size_t Pos, std::size_t Count, std::size_t Inserted,
                          std::size_t NewStarts) {
    const std::size_t Length = TextLength();
    const std::size_t First = LineOf(Pos) + 1;
    // Pos 12 and Count 8 also drop a start at 21, since the CR at 19 before it is replaced.
    const std::size_t Last = LineOf(std::min(Pos + Count + 1, Length)) + 1;
    // Room for every start that the insertion may bring, at the gap.
    Starts.Reserve(NewStarts);
    Starts.MoveGap(First);
    Starts.Drop(Last - First);
    // Set after MoveGap, which converts with the old length; the starts behind the gap then shift
    // by Inserted - Count.
    Starts.SetEnd(Length - Count + Inserted);
}

std::string TLineStarts::Check() const {
    if (std::string Broken = Starts.CheckGap("line starts"); !Broken.empty()) return Broken;
    if (Start(0) != 0) return "line starts: the first is " + std::to_string(Start(0));
    const std::size_t Length = TextLength();
    for (std::size_t Line = 1; Line < Count(); ++Line) {
        // A distance longer than the text wraps around, past Length.
        if (Start(Line) < Start(Line - 1) + 2 || Start(Line) > Length)
            return "line starts: line " + std::to_string(Line) + " starts at " +
                   std::to_string(Start(Line)) + " after " + std::to_string(Start(Line - 1)) +
                   " in a text of " + std::to_string(Length);
    }
    return {};
}
