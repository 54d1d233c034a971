// Handing memory from one core to another: bytes that one thread has finished with and another
// thread writes next are best in no cache at all.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Takes Size bytes at Bytes out of this core's caches. A line that this core still holds makes
// a store to it on another core wait for the copy here to be given up, one line at a time;
// lines that are in no cache the other core's own prefetching fetches ahead. The bytes stay as
// they are.
inline void EvictFromCache(const char* Bytes, std::size_t Size) noexcept {
#if defined(__SSE2__)
    constexpr std::size_t LineSize = 64;
    for (std::size_t At = 0; At < Size; At += LineSize)
        _mm_clflush(Bytes + At);
#else
    (void)Bytes;
    (void)Size;
#endif
}
