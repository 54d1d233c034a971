// The converter's output texts: byte strings that only ever grow at their end.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// Takes a text piece by piece, in order, as it is built. A failure throws.
class TTextSink {
public:
    virtual ~TTextSink() = default;
    virtual void Write(std::string_view Piece) = 0;
};

// Growth goes through realloc, which moves a large block by remapping its pages rather than
// copying it beside the old one, so a text of many megabytes never needs twice its size.
// With a sink the text is not kept whole: it is handed on in blocks of about a megabyte.
class TText {
public:
    TText() = default;
    TText(const TText&) = delete;
    TText& operator=(const TText&) = delete;
    ~TText();

    void Append(std::string_view Piece) {
        if (Piece.size() > Capacity - Size) MakeRoom(Piece.size());
        if (!Piece.empty()) std::memcpy(Data + Size, Piece.data(), Piece.size());
        Size += Piece.size();
    }
    // Piece followed by CR LF.
    void AppendLine(std::string_view Piece) {
        if (Piece.size() + 2 > Capacity - Size) MakeRoom(Piece.size() + 2);
        if (!Piece.empty()) std::memcpy(Data + Size, Piece.data(), Piece.size());
        Size += Piece.size();
        Data[Size++] = '\r';
        Data[Size++] = '\n';
    }
    void Assign(std::string_view Piece) {
        Size = 0;
        Append(Piece);
    }
    // The part not handed to the sink yet: with no sink, the whole text.
    std::string_view View() const noexcept { return {Data, Size}; }

    void SetSink(TTextSink* To) noexcept { Sink = To; }
    // Hands the rest of the text to the sink.
    void Flush();

private:
    // Throws std::bad_alloc when the memory cannot be had.
    void MakeRoom(std::size_t More);

    char* Data = nullptr;
    std::size_t Size = 0;
    std::size_t Capacity = 0;
    TTextSink* Sink = nullptr;
};
