// The conversion of a seekable input on several threads. The input is cut into chunks; each chunk
// after the first is converted on its own from the first "<" at or after its nominal start, and
// records where its first passes start. The chunk before it converts on past its end until one
// of its own passes starts where one of those did: from a pass start on, a conversion depends on
// nothing but the offset, so the two agree from there, and the later chunk's text before that
// point is dropped. Where no pass start agrees, the chunk before converts the later chunk's part
// as well. The texts, joined in that order, are the one-thread conversion's, byte for byte.
#pragma once

#include "osfile.h"
#include "passwatch.h"
#include "text.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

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

// How a conversion is cut and run; what a test sets to place the chunks' ends where it wants.
struct TChunking {
    unsigned Threads = 0; // 0: as many as the process has cores (OSThread::UsableCores)
    // Every chunk this many bytes; 0: chunks that grow, each twice the one before, from a first
    // one small enough for the join to start soon to a size that spreads what each chunk's
    // start costs (the two sizes are in chunked.cpp).
    std::uint64_t ChunkSize = 0;
    // When not empty, the nominal starts of the chunks after the first, instead of ChunkSize:
    // ascending, each above 0 and below the input's size.
    std::vector<std::uint64_t> Cuts;
    // How many pass starts each chunk records for the chunk before it, at least 1.
    std::size_t Recorded = 256;
    // How many chunks hold their texts at once, at least 2; 0: the threads and 2 more, at most 4.
    std::size_t InFlight = 0;
};

// Converts Input into Html and Log as SAX::ParseFrom does, appending to both and flushing both at
// the end. The first failure, of a read on any thread or of a sink, is thrown once every thread
// has stopped; what either sink got by then is a part of its text.
void ConvertChunked(TSeekableInput& Input, TTextSink& Html, TTextSink& Log,
                    const TChunking& How = {});

// Whether an input of Size bytes gains from being converted in chunks on Threads threads.
bool ChunkingPays(std::uint64_t Size, unsigned Threads) noexcept;

// A pass start of a chunk: its offset in the input, and how long the chunk's texts were there.
struct TPassStart {
    std::uint64_t Offset;
    std::size_t Html;
    std::size_t Log;
};
