// Memory pages of the operating system: osmemory_posix.cpp for POSIX systems, osmemory_win.cpp for
// Windows.
#pragma once

#include <cstddef>

namespace OSMemory {

// Makes the memory pages that lie wholly within Size bytes at Bytes present and writable, as a
// first write to each would, without changing what they hold; any thread may call it. False
// when they were not made so: the system cannot (older Linux), or it failed (no memory, a
// signal), and the pages come with their first writes.
bool Prefault(char* Bytes, std::size_t Size) noexcept;
// False where Prefault never can (Windows).
bool CanPrefault() noexcept;
// The size of a memory page.
std::size_t PageSize() noexcept;

} // namespace OSMemory
