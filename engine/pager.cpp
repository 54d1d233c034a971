#include "pager.h"

#include "osmemory.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace {

// How far ahead of the text the pager keeps pages ready: what a text holds beyond a plain one.
constexpr std::size_t Lead = std::size_t{8} << 20;
// What the pager readies at a time: the longest the text waits for it before moving its memory.
constexpr std::size_t Chunk = std::size_t{2} << 20;

} // namespace

TPager::TPager() : PageSize(OSMemory::PageSize()) {}

bool TPager::Follow(char* Base, std::size_t Size, std::size_t Capacity) noexcept {
    {
        const std::lock_guard<std::mutex> Hold(Worker.Lock);
        if (Unable) return false;
        Memory = Base;
        Ready = std::max(Ready, Size);
        Wanted = std::min(Capacity, Size + Lead);
    }
    Worker.Changed.notify_all();
    return true;
}

void TPager::Pause(bool Gone) noexcept {
    std::unique_lock<std::mutex> Hold(Worker.Lock);
    Memory = nullptr;
    Worker.Changed.wait(Hold, [this] { return !Busy; });
    if (Gone) Ready = 0;
}

std::size_t TPager::ChunkEnd() const noexcept {
    const std::size_t To = std::min(Wanted, Ready + Chunk);
    const std::size_t Over = reinterpret_cast<std::uintptr_t>(Memory + To) % PageSize;
    return To <= Ready || Over > To - Ready ? Ready : To - Over;
}

void TPager::Run() {
    std::unique_lock<std::mutex> Hold(Worker.Lock);
    for (;;) {
        Worker.Changed.wait(Hold,
                            [this] { return Worker.Stopping || (Memory && ChunkEnd() > Ready); });
        if (Worker.Stopping) return;
        const std::size_t From = Ready;
        const std::size_t Count = ChunkEnd() - From;
        char* const Bytes = Memory + From;
        Busy = true;
        Hold.unlock();
        const bool Done = OSMemory::Prefault(Bytes, Count);
        Hold.lock();
        Busy = false;
        if (Done) Ready = std::max(Ready, From + Count);
        Worker.Changed.notify_all();
        if (!Done) {
            Unable = true; // the text's pages come with its writes, as a plain text's do
            return;
        }
    }
}
