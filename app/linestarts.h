// The offsets where the lines of an edited text start. An edit first moves the gap from the last
// edit to its own line, one start for each line between them: typing on in one place stays cheap
// however many lines the text has, and an edit costs more the farther it is from the last one.
// Pure: no Qt.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The starts, in order, in one vector with a gap at the last edit. Invariants:
//  - 1 <= Gap <= GapEnd <= Starts.size(): the first start is always before the gap;
//  - Starts[0, Gap) are offsets from the start of the text, Starts[GapEnd, size) distances from
//    its end, so that an edit moves none of the starts after it;
//  - read as offsets, the first start is 0, each one is at least two bytes (a CR LF) after the
//    one before, and none is past the end of the text, Length.
// Which offsets start lines is the text's to say: TLineStarts does not see the bytes.
class TLineStarts {
public:
    // The starts of an empty text.
    void Clear() { *this = TLineStarts(); }
    // Takes over Found, the starts of a text of Length bytes, and keeps the room left in its
    // capacity for the starts that edits bring.
    void Adopt(std::vector<std::size_t> Found, std::size_t Length);

    std::size_t Count() const noexcept { return Starts.size() - (GapEnd - Gap); }
    std::size_t Start(std::size_t Line) const noexcept {
        return Line < Gap ? Starts[Line] : Length - Starts[Line + GapEnd - Gap];
    }
    // The length of the text the starts are of.
    std::size_t TextLength() const noexcept { return Length; }
    // The last line that starts at or before Pos.
    std::size_t LineOf(std::size_t Pos) const noexcept;

    // Readies an edit that replaces Count bytes at Pos with Inserted bytes: drops the starts
    // right after the bytes it touches, since it can make or break a CR LF at either end, and
    // makes room for the starts it may bring, NewStarts at most. Add those then, in order, as
    // the new text has them: the starts from Pos - 1 up to Pos + Inserted + 1.
    void Replace(std::size_t Pos, std::size_t Count, std::size_t Inserted, std::size_t NewStarts);
    void Add(std::size_t Start) { Starts[Gap++] = Start; }

    // An empty string while the invariants hold, else what breaks the first that does not.
    std::string Check() const;

private:
    void MoveGap(std::size_t Index);

    std::vector<std::size_t> Starts{0};
    std::size_t Gap = 1;
    std::size_t GapEnd = 1;
    std::size_t Length = 0;
};
