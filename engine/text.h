// The text kept whole in memory, the string sink, and what a text does at a bound.
#pragma once

#include "textsink.h"

#include <cstddef>
#include <memory>
#include <string_view>

class TPager;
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
    char* Data = nullptr;
    std::size_t Capacity = 0;
    std::unique_ptr<TPager> Pager; // with TGrowth::Ahead, while a thread can be had
    TTextBound* Bounded = nullptr;
};
