#include "osmemory.h"

#include <windows.h>

namespace OSMemory {

// A page of this system's is made present only by a write to it.
bool Prefault(char*, std::size_t) noexcept {
    return false;
}

bool CanPrefault() noexcept {
    return false;
}

std::size_t PageSize() noexcept {
    SYSTEM_INFO System;
    ::GetSystemInfo(&System);
    return System.dwPageSize;
}

} // namespace OSMemory
