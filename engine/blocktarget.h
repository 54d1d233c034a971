// Where blocks of bytes are written: the one call a file sink needs of a file, and an open file as
// such a target.
#pragma once

#include "osfile.h"

#include <cstddef>

// Where a file sink's blocks go: Write stores all Size bytes, or returns the system's error
// number. One call at a time, from any thread.
class TBlockTarget {
public:
    virtual int Write(const char* Bytes, std::size_t Size) noexcept = 0;

protected:
    ~TBlockTarget() = default;
};

// An open file as a block target.
class THandleTarget final : public TBlockTarget {
public:
    explicit THandleTarget(OSFile::THandle File) noexcept : File(File) {}
    int Write(const char* Bytes, std::size_t Size) noexcept override {
        return OSFile::WriteAll(File, Bytes, Size);
    }

private:
    OSFile::THandle File;
};
