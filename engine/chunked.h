// The conversion of a seekable input on several threads. The input is cut into chunks; each chunk
// after the first is converted on its own from the first "<" at or after its nominal start, and
// records where its first passes start. The chunk before it converts on past its end until one
// of its own passes starts where one of those did: from a pass start on, a conversion depends on
// nothing but the offset, so the two agree from there, and the later chunk's text before that
// point is dropped. Where no pass start agrees, the chunk before converts the later chunk's part
// as well. The texts, joined in that order, are the one-thread conversion's, byte for byte.
#pragma once

#include "osfile.h"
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
    std::uint64_t ChunkSize = std::uint64_t{512} << 10;
    // When not empty, the nominal starts of the chunks after the first, instead of ChunkSize:
    // ascending, each above 0 and below the input's size.
    std::vector<std::uint64_t> Cuts;
    // How many pass starts each chunk records for the chunk before it, at least 1.
    std::size_t Recorded = 256;
    // How many chunks hold their texts at once, at least 2; 0: the threads and 2 more.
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

class TChunker;

// What a chunk's conversion asks at each pass start: whether to stop there. Most passes cost two
// tests and a load; the rest is in chunked.cpp.
class TPassWatch {
public:
    TPassWatch() = default;
    TPassWatch(const TPassWatch&) = delete;
    TPassWatch& operator=(const TPassWatch&) = delete;

    // Consumed: the bytes the chunk has consumed from its nominal start.
    bool Stop(std::uint64_t Consumed) {
        const std::uint64_t At = Base + Consumed;
        if (Recording) [[unlikely]]
            Record(At);
        if (At >= Watch) [[unlikely]]
            return Check(At);
        return Dropped.load(std::memory_order_relaxed);
    }

private:
    friend class TChunker;

    void Record(std::uint64_t At);
    bool Check(std::uint64_t At);

    TChunker* Owner = nullptr;
    std::size_t Index = 0;
    std::uint64_t Base = 0;
    // The offset from which each pass start is checked against the chunk Target's.
    std::uint64_t Watch = std::numeric_limits<std::uint64_t>::max();
    bool Recording = false;
    // Set when the chunk's text can no longer be used: it stops at its next pass start.
    std::atomic<bool> Dropped{false};
    std::size_t Target = 0;
    bool Known = false; // Target's pass starts are published, and Seen indexes them
    std::size_t Seen = 0;
};
