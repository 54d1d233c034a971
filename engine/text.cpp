#include "text.h"

#include "osmemory.h"
#include "pager.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

namespace {

// A text with a pager ends its block at most Step bytes past the text, so that every Step
// bytes the text comes back to Overflow and tells the pager how far it has got.
constexpr std::size_t Step = std::size_t{1} << 20;

} // namespace

TText::TText(TGrowth Growth) {
#ifdef XMLSAX_NO_PAGER
    Growth = TGrowth::OnWrite; // a benchmark build that measures what the pager gains
#endif
    if (Growth != TGrowth::Ahead || !OSMemory::CanPrefault()) return;
    // Without a pager (no memory or no thread to be had), the text is a plain one.
    Pager.reset(new (std::nothrow) TPager);
    if (Pager && !Pager->Start()) Pager.reset();
}

TText::~TText() {
    Pager.reset(); // it may be readying a page of Data until then
    std::free(Data);
}

TText::TBlock TText::Release() noexcept {
    if (Pager) Pager->Pause(true);
    const TBlock Block{Data, View().size(), Capacity};
    Data = nullptr;
    Capacity = 0;
    SetBlock(nullptr, 0, 0);
    return Block;
}

void TText::Swap(TText& Other) noexcept {
    if (Pager) Pager->Pause(true);
    if (Other.Pager) Other.Pager->Pause(true);
    const std::size_t Size = View().size(), OtherSize = Other.View().size();
    std::swap(Data, Other.Data);
    std::swap(Capacity, Other.Capacity);
    // A block that ends at the text makes the next piece go through Overflow, which tells a
    // pager where the text now is.
    SetBlock(Data, OtherSize, Pager ? OtherSize : Capacity);
    Other.SetBlock(Other.Data, Size, Other.Pager ? Size : Other.Capacity);
}

void TText::Overflow(std::size_t More) {
    if (Bounded && View().size() + More > Bounded->Bound) {
        Bounded->Reached(*this);
        // The block ends at the bound, which Reached may have lowered, so that this is called
        // again there.
        const std::size_t Size = View().size();
        const std::size_t Limit = std::max(std::min(Capacity, Bounded->Bound), Size);
        if (!Pager && More <= Limit - Size) return SetBlock(Data, Size, Limit);
    }
    const std::size_t Size = View().size();
    if (More > Capacity - Size) {
        if (More > std::numeric_limits<std::size_t>::max() - Size) throw std::bad_alloc();
        std::size_t Grown = Capacity < 256 ? 256 : Capacity * 2;
        if (Grown < Capacity || Grown < Size + More) Grown = Size + More;
        if (Pager) Pager->Pause(false);
        // As operator new does: the new-handler may free memory and return, or end the program.
        void* Moved;
        while (!(Moved = std::realloc(Data, Grown))) {
            const std::new_handler Handler = std::get_new_handler();
            if (!Handler) throw std::bad_alloc();
            Handler();
        }
        Data = static_cast<char*>(Moved);
        Capacity = Grown;
    }
    std::size_t Limit = Capacity;
    if (Pager) {
        if (Pager->Follow(Data, Size, Capacity))
            Limit = Size + std::min(Capacity - Size, std::max(More, Step));
        else
            Pager.reset();
    }
    SetBlock(Data, Size, Limit);
}
