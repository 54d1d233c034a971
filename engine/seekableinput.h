// Inputs that can be read at any offset, from any thread, as the parts of a chunked conversion
// read theirs.
#pragma once

#include "osfile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// An input that can be read at any offset, from any thread.
class TSeekableInput {
public:
    virtual ~TSeekableInput() = default;
    // Up to Size bytes from Offset; 0 at the end. A failure throws.
    virtual std::size_t ReadAt(std::uint64_t Offset, char* Buffer, std::size_t Size) = 0;
    // The size known when a conversion starts, where its chunks are cut; the conversion reads on
    // to whatever end the reads find.
    virtual std::uint64_t Size() const = 0;
};

// Bytes in memory, which outlive the input.
class TMemoryInput final : public TSeekableInput {
public:
    explicit TMemoryInput(std::string_view Bytes) noexcept : Bytes(Bytes) {}
    std::size_t ReadAt(std::uint64_t Offset, char* Buffer, std::size_t Size) override;
    std::uint64_t Size() const override { return Bytes.size(); }

private:
    std::string_view Bytes;
};

// An open file on a disk from its byte Start on, Size bytes long when the conversion starts.
class TFileInput final : public TSeekableInput {
public:
    TFileInput(OSFile::THandle File, std::uint64_t Start, std::uint64_t Size) noexcept
        : File(File), Start(Start), Length(Size) {}
    std::size_t ReadAt(std::uint64_t Offset, char* Buffer, std::size_t Size) override;
    std::uint64_t Size() const override { return Length; }

private:
    OSFile::THandle File;
    std::uint64_t Start;
    std::uint64_t Length;
};
