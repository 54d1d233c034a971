// What readies a text's memory ahead of the text (TText::TGrowth::Ahead).
#pragma once

#include "worker.h"

#include <cstddef>

// Readies the pages of a text's memory ahead of the text's end, on a thread of its own: the
// system finds, clears and maps each page there, so the text's own writes find the pages ready.
// Positions are offsets from the memory's start, which the text hands over again after moving
// the memory; while the text moves or gives away its memory the pager is paused, and it touches
// none of it.
class TPager {
public:
    TPager();
    TPager(const TPager&) = delete;
    TPager& operator=(const TPager&) = delete;

    // False when no thread can be had.
    bool Start() noexcept { return Worker.Start(*this); }
    // The text's memory is Capacity bytes at Base, of which the first Size hold the text.
    // False once the pager has found that the system cannot ready pages.
    bool Follow(char* Base, std::size_t Size, std::size_t Capacity) noexcept;
    // Waits for the chunk being readied, if any; none is readied until Follow. With Gone, the
    // memory is no longer the text's, and nothing of the next is ready.
    void Pause(bool Gone) noexcept;

private:
    friend class TWorker;

    // Where the next chunk ends: at most a chunk on, and at a page boundary, since only whole
    // pages are readied; a page that a chunk ended inside would be left to no chunk. Called with
    // the lock held.
    std::size_t ChunkEnd() const noexcept;
    void Run();

    char* Memory = nullptr; // null while paused
    std::size_t Ready = 0;  // bytes from the start known ready or written
    std::size_t Wanted = 0;
    bool Busy = false;
    bool Unable = false;
    const std::size_t PageSize;
    TWorker Worker;
};
