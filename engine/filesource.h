// Where the converter's input comes from: a source of bytes, and a file as one.
#pragma once

#include "osfile.h"

#include <cstddef>
#include <string>

// Where the input bytes come from. Read fills up to Size bytes and returns how many it stored;
// 0 means the input has ended. A failure throws.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual std::size_t Read(char* Buffer, std::size_t Size) = 0;
};

// A file opened for reading by name, or one already open; closed at the end when it was opened
// by name or handed over with Owns.
class TFileSource final : public TByteSource {
public:
    explicit TFileSource(const std::string& FName);
    TFileSource(OSFile::THandle Handle, bool Owns) noexcept : File(Handle), Owned(Owns) {}
    ~TFileSource() override;
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;
    std::size_t Read(char* Buffer, std::size_t Size) override;
    OSFile::THandle Handle() const noexcept { return File; }

private:
    OSFile::THandle File;
    bool Owned;
};
