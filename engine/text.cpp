#include "text.h"

#include <cstdlib>
#include <limits>
#include <new>

TText::~TText() {
    std::free(Data);
}

TText::TBlock TText::Release() noexcept {
    const TBlock Block{Data, View().size(), Capacity};
    Data = nullptr;
    Capacity = 0;
    SetBlock(nullptr, 0, 0);
    return Block;
}

void TText::Overflow(std::size_t More) {
    const std::size_t Size = View().size();
    if (More > std::numeric_limits<std::size_t>::max() - Size) throw std::bad_alloc();
    std::size_t Grown = Capacity < 256 ? 256 : Capacity * 2;
    if (Grown < Capacity || Grown < Size + More) Grown = Size + More;
    // As operator new does: the new-handler may free memory and return, or end the program.
    void* Moved;
    while (!(Moved = std::realloc(Data, Grown))) {
        const std::new_handler Handler = std::get_new_handler();
        if (!Handler) throw std::bad_alloc();
        Handler();
    }
    Data = static_cast<char*>(Moved);
    Capacity = Grown;
    SetBlock(Data, Size, Capacity);
}
