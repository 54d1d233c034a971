#include "text.h"

#include <cstdlib>
#include <new>

TText::~TText() {
    std::free(Data);
}

void TText::Reserve(std::size_t Needed) {
    std::size_t Grown = Capacity < 256 ? 256 : Capacity * 2;
    if (Grown < Needed) Grown = Needed;
    void* Moved = std::realloc(Data, Grown);
    if (!Moved) throw std::bad_alloc();
    Data = static_cast<char*>(Moved);
    Capacity = Grown;
}
