/*
 * Serves positioned reads from memory or an open file, keeping no cursor.
 */
#include "seekableinput.h"

#include <algorithm>
#include <cstring>

std::size_t TMemoryInput::ReadAt(std::uint64_t Offset, char* Buffer, std::size_t Size) {
    if (Offset >= Bytes.size()) return 0;
    // Cannot wrap after the check above: 8 bytes asked at offset 6 of 10 give 4.
    const std::size_t Count = std::min<std::size_t>(Size, Bytes.size() - Offset);
    std::memcpy(Buffer, Bytes.data() + Offset, Count);
    return Count;
}

std::size_t TFileInput::ReadAt(std::uint64_t Offset, char* Buffer, std::size_t Size) {
    // Length does not bound this read.
    return OSFile::ReadAt(File, Start + Offset, Buffer, Size);
}
