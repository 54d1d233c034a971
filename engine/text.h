// The converter's output texts: byte strings that only ever grow at their end.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// Growth goes through realloc, which moves a large block by remapping its pages rather than
// copying it beside the old one, so a text of many megabytes never needs twice its size.
class TText {
public:
    TText() = default;
    TText(const TText&) = delete;
    TText& operator=(const TText&) = delete;
    ~TText();

    void Append(std::string_view Piece) {
        if (Piece.size() > Capacity - Size) Reserve(Size + Piece.size());
        if (!Piece.empty()) std::memcpy(Data + Size, Piece.data(), Piece.size());
        Size += Piece.size();
    }
    void Assign(std::string_view Piece) {
        Size = 0;
        Append(Piece);
    }
    std::string_view View() const noexcept { return {Data, Size}; }

private:
    // Throws std::bad_alloc when the memory cannot be had.
    void Reserve(std::size_t Needed);

    char* Data = nullptr;
    std::size_t Size = 0;
    std::size_t Capacity = 0;
};
