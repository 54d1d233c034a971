/*
 * Hands reads straight to the system file, with no buffer between.
 */
#include "filesource.h"

TFileSource::TFileSource(const std::string& FName)
    : File(OSFile::OpenForReading(FName)), Owned(true) {}

TFileSource::~TFileSource() {
    if (Owned) OSFile::Close(File);
}

// A short count is not the end.
std::size_t TFileSource::Read(char* Buffer, std::size_t Size) {
    return OSFile::Read(File, Buffer, Size);
}
