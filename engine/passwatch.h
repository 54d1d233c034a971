// What a part of a chunked conversion asks at each of its pass starts: whether to stop there.
// The driver loop calls it; the chunker (chunked.cpp) sets it up and answers what the inline test
// leaves to it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>

class TChunker;

// Most passes cost two tests and a load; the rest is in chunked.cpp.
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
