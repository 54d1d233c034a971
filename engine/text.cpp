#include "text.h"

#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t SinkBlock = std::size_t{1} << 20;

} // namespace

TText::~TText() {
    std::free(Data);
}

void TText::Flush() {
    if (Sink && Size > 0) {
        Sink->Write(View());
        Size = 0;
    }
}

void TText::MakeRoom(std::size_t More) {
    if (Sink && Size + More > SinkBlock) {
        Flush();
        if (More <= Capacity) return;
    }
    std::size_t Grown = Capacity < 256 ? 256 : Capacity * 2;
    if (Grown < Size + More) Grown = Size + More;
    void* Moved = std::realloc(Data, Grown);
    if (!Moved) throw std::bad_alloc();
    Data = static_cast<char*>(Moved);
    Capacity = Grown;
}
