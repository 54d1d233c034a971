// The converter's output texts and where they go: every text is appended to a sink, which keeps
// it whole (TText) or hands it on in blocks as it is built (a file or a stream, see outputfile.h).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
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

class TText;

// What a text does once it holds Bound bytes and is about to grow: Reached may hand the bytes on
// and empty the text (TText::Empty), wait, or throw, on the thread that appends to the text.
class TTextBound {
public:
    virtual void Reached(TText& Text) = 0;

    std::size_t Bound = 0;

protected:
    TTextBound() = default;
    TTextBound(const TTextBound&) = default;
    TTextBound& operator=(const TTextBound&) = default;
    ~TTextBound() = default;
};

// The string sink: keeps the whole text in memory.
//
// Growth goes through realloc, which on Linux's C library moves a large block by remapping its
// pages rather than copying it beside the old one, so that there a text of many megabytes never
// needs twice its size.
class TText final : public TTextSink {
public:
    // How the memory that the text grows into is made ready: by the first write to each page,
    // or ahead of the writing by a thread of the text's own, for a text of many megabytes whose
    // pages would otherwise cost, at their first write, as much as the writing itself.
    enum class TGrowth { OnWrite, Ahead };

    explicit TText(TGrowth Growth = TGrowth::OnWrite);
    ~TText() override;

    // The text replaced by Piece. The block is left empty, so that the next piece makes room as
    // any growth does.
    void Assign(std::string_view Piece) {
        SetBlock(Data, 0, 0);
        Append(Piece);
    }
    // The whole text, valid until it next changes.
    std::string_view View() const noexcept { return Filled(); }
    // The text emptied, its memory kept for what comes next.
    void Empty() noexcept { SetBlock(Data, 0, Pager ? 0 : Capacity); }
    // From now on Bound (or none) is told when the text is full at its bound; it stays with this
    // text when the memory is swapped or released.
    void Bind(TTextBound* Bound) noexcept { Bounded = Bound; }
    // Exchanges the two texts and the memory that holds them, with no copy.
    void Swap(TText& Other) noexcept;

    // The memory that holds the text, from malloc, for a new owner, who frees it; the text is
    // empty afterwards. Taking a large text costs no copy.
    struct TBlock {
        char* Data;
        std::size_t Size;
        std::size_t Capacity;
    };
    TBlock Release() noexcept;

protected:
    void Overflow(std::size_t More) override;

private:
    class TPager;

    char* Data = nullptr;
    std::size_t Capacity = 0;
    std::unique_ptr<TPager> Pager; // with TGrowth::Ahead, while a thread can be had
    TTextBound* Bounded = nullptr;
};
