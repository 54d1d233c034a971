/*
 * Asks the kernel to populate whole pages through madvise where the headers define
 * MADV_POPULATE_WRITE; elsewhere nothing is populated and both answers are false.
 */
#include "osmemory.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace OSMemory {

bool Prefault(char* Bytes, std::size_t Size) noexcept {
#ifdef MADV_POPULATE_WRITE
    const std::size_t Page = PageSize();
    // An address 100 bytes into a 4096-byte page skips 3996; the outer remainder makes an aligned
    // one skip 0, not a page.
    const std::size_t Skip = (Page - reinterpret_cast<std::uintptr_t>(Bytes) % Page) % Page;
    if (Size < Skip + Page) return true;
    const std::size_t Whole = (Size - Skip) / Page * Page;
    return ::madvise(Bytes + Skip, Whole, MADV_POPULATE_WRITE) == 0;
#else
    (void)Bytes;
    (void)Size;
    return false;
#endif
}

bool CanPrefault() noexcept {
#ifdef MADV_POPULATE_WRITE
    return true;
#else
    return false;
#endif
}

std::size_t PageSize() noexcept {
    static const auto Size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return Size;
}

} // namespace OSMemory
