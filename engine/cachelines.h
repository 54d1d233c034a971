// Handing memory from one core to another: bytes that one thread has finished with and another
// thread writes next are best in no cache at all.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Writes Size bytes at Bytes back to memory and takes them out of every cache. A line that one
// core still holds makes a store to it on another core wait for that copy to be given up, one
// line at a time; lines that are in no cache the storing core's own prefetching fetches ahead.
// The bytes stay as they are.
inline void EvictFromCache(const char* Bytes, std::size_t Size) noexcept {
#if defined(__SSE2__)
    constexpr std::size_t LineSize = 64;
    if (Size == 0) return;
    _mm_clflush(Bytes); // the line of the first byte, wherever in it the byte lies
    const std::size_t ToNextLine = LineSize - reinterpret_cast<std::uintptr_t>(Bytes) % LineSize;
    for (std::size_t At = ToNextLine; At < Size; At += LineSize)
        _mm_clflush(Bytes + At);
#else
    (void)Bytes;
    (void)Size;
#endif
}
