// Where the converter's output texts go: every text is appended to a sink, which keeps it whole
// (TText, text.h) or hands it on in blocks as it is built (a file or a stream, see outputfile.h).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string_view>

// Takes a text piece by piece, in order. Appending copies into the sink's current block; only
// when a piece does not fit does the sink act, through Overflow, so the common case is a copy.
class TTextSink {
public:
    TTextSink(const TTextSink&) = delete;
    TTextSink& operator=(const TTextSink&) = delete;
    virtual ~TTextSink() = default;

    void Append(std::string_view Piece) {
        Reserve(Piece.size());
        if (!Piece.empty()) std::memcpy(Cursor, Piece.data(), Piece.size());
        Cursor += Piece.size();
    }
    // Piece followed by CR LF.
    void AppendLine(std::string_view Piece) {
        Reserve(Piece.size() + 2);
        if (!Piece.empty()) std::memcpy(Cursor, Piece.data(), Piece.size());
        Cursor += Piece.size();
        *Cursor++ = '\r';
        *Cursor++ = '\n';
    }
    // Appends Bytes. A sink that can hands them on from where they are, without a copy, and
    // reads them until Settle says they are done with: until then they must stay as they are.
    // A failure throws, here or at a later call that hands text on.
    virtual void Lend(std::string_view Bytes) { Append(Bytes); }
    // Returns once at most the Left pieces lent last are still read, the older ones done with; a
    // failure meanwhile is raised by a later call.
    virtual void Settle(std::size_t Left = 0) noexcept { (void)Left; }
    // Hands on everything appended so far. A failure to take it throws.
    virtual void Flush() {}

protected:
    TTextSink() = default;

    // Makes room for at least More bytes at Cursor, handing on what the block holds or growing
    // it. A failure throws; std::bad_alloc when memory cannot be had.
    virtual void Overflow(std::size_t More) = 0;

    // The block to fill next: Size bytes at Begin, of which the first Used already hold text.
    void SetBlock(char* Begin, std::size_t Used, std::size_t Size) noexcept {
        Start = Begin;
        Cursor = Begin + Used;
        Limit = Begin + Size;
    }
    // What the current block holds.
    std::string_view Filled() const noexcept {
        return {Start, static_cast<std::size_t>(Cursor - Start)};
    }

private:
    void Reserve(std::size_t More) {
        if (More > static_cast<std::size_t>(Limit - Cursor)) Overflow(More);
        // A sink that made too little room would write past its block.
        assert(More <= static_cast<std::size_t>(Limit - Cursor));
    }

    char* Start = nullptr;
    char* Cursor = nullptr;
    char* Limit = nullptr;
};
