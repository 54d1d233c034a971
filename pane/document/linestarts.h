// The offsets where the lines of an edited text start. An edit first moves the gap from the last
// edit to its own line, one start for each line between them: typing on in one place stays cheap
// however many lines the text has, and an edit costs more the farther it is from the last one.
// Pure: no Qt.
#pragma once

#include "gapvector.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The starts, in order, in a gap vector (gapvector.h) whose end is the text's Length. Invariant:
// read as offsets, the first start is 0, each one is at least two bytes (a CR LF) after the one
// before, and none is past the end of the text, Length.
// Which offsets start lines is the text's to say: TLineStarts does not see the bytes.
class TLineStarts {
public:
    // The starts of an empty text.
    void Clear() { *this = TLineStarts(); }
    // Takes over Found, the starts of a text of Length bytes, and keeps the room left in its
    // capacity for the starts that edits bring.
    void Adopt(std::vector<std::size_t> Found, std::size_t Length) {
        Starts.Adopt(std::move(Found), Length);
    }

    std::size_t Count() const noexcept { return Starts.Count(); }
    std::size_t Start(std::size_t Line) const noexcept { return Starts.At(Line); }
    // The length of the text the starts are of.
    std::size_t TextLength() const noexcept { return Starts.End(); }
    // The last line that starts at or before Pos.
    std::size_t LineOf(std::size_t Pos) const noexcept {
        return Starts.LastAtOrBelow(Pos, [](std::size_t Start) { return Start; });
    }

    // Readies an edit that replaces Count bytes at Pos with Inserted bytes: drops the starts
    // right after the bytes it touches, since it can make or break a CR LF at either end, and
    // makes room for the starts it may bring, NewStarts at most. Add those then, in order, as
    // the new text has them: the starts from Pos - 1 up to Pos + Inserted + 1.
    void Replace(std::size_t Pos, std::size_t Count, std::size_t Inserted, std::size_t NewStarts);
    void Add(std::size_t Start) { Starts.Add(Start); }

    // An empty string while the invariants hold, else what breaks the first that does not.
    std::string Check() const;

private:
    TGapVector<std::size_t> Starts;
};
