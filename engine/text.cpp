#include "text.h"

#include "osmemory.h"
#include "worker.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

namespace {

// A text with a pager ends its block at most Step bytes past the text, so that every Step
// bytes the text comes back to Overflow and tells the pager how far it has got.
constexpr std::size_t Step = std::size_t{1} << 20;
// How far ahead of the text the pager keeps pages ready: what a text holds beyond a plain one.
constexpr std::size_t Lead = std::size_t{8} << 20;
// What the pager readies at a time: the longest the text waits for it before moving its memory.
constexpr std::size_t Chunk = std::size_t{2} << 20;

} // namespace

// Readies the pages of a text's memory ahead of the text's end, on a thread of its own: the
// system finds, clears and maps each page there, so the text's own writes find the pages ready.
// Positions are offsets from the memory's start, which the text hands over again after moving
// the memory; while the text moves or gives away its memory the pager is paused, and it touches
// none of it.
class TText::TPager {
public:
    TPager() = default;
    TPager(const TPager&) = delete;
    TPager& operator=(const TPager&) = delete;

    // False when no thread can be had.
    bool Start() noexcept { return Worker.Start(*this); }
    // The text's memory is Capacity bytes at Base, of which the first Size hold the text.
    // False once the pager has found that the system cannot ready pages.
    bool Follow(char* Base, std::size_t Size, std::size_t Capacity) noexcept {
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
    // Waits for the chunk being readied, if any; none is readied until Follow. With Gone, the
    // memory is no longer the text's, and nothing of the next is ready.
    void Pause(bool Gone) noexcept {
        std::unique_lock<std::mutex> Hold(Worker.Lock);
        Memory = nullptr;
        Worker.Changed.wait(Hold, [this] { return !Busy; });
        if (Gone) Ready = 0;
    }

private:
    friend class TWorker;

    // Where the next chunk ends: at most a chunk on, and at a page boundary, since only whole
    // pages are readied; a page that a chunk ended inside would be left to no chunk. Called with
    // the lock held.
    std::size_t ChunkEnd() const noexcept {
        const std::size_t To = std::min(Wanted, Ready + Chunk);
        const std::size_t Over = reinterpret_cast<std::uintptr_t>(Memory + To) % PageSize;
        return To <= Ready || Over > To - Ready ? Ready : To - Over;
    }

    void Run() {
        std::unique_lock<std::mutex> Hold(Worker.Lock);
        for (;;) {
            Worker.Changed.wait(
                Hold, [this] { return Worker.Stopping || (Memory && ChunkEnd() > Ready); });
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

    char* Memory = nullptr; // null while paused
    std::size_t Ready = 0;  // bytes from the start known ready or written
    std::size_t Wanted = 0;
    bool Busy = false;
    bool Unable = false;
    const std::size_t PageSize = OSMemory::PageSize();
    TWorker Worker;
};

TText::TText(TGrowth Growth) {
#ifdef XMLSAX_NO_PAGER
    Growth = TGrowth::OnWrite; // a benchmark build that measures what the pager gains
#endif
    if (Growth != TGrowth::Ahead || !OSMemory::CanPrefault()) return;
    // Without a pager (no memory or no thread to be had), the text is a plain one.
    Pager.reset(new (std::nothrow) TPager);
    if (Pager && !Pager->Start()) Pager.reset();
}

TText::~TText() {
    Pager.reset(); // it may be readying a page of Data until then
    std::free(Data);
}

TText::TBlock TText::Release() noexcept {
    if (Pager) Pager->Pause(true);
    const TBlock Block{Data, View().size(), Capacity};
    Data = nullptr;
    Capacity = 0;
    SetBlock(nullptr, 0, 0);
    return Block;
}

void TText::Swap(TText& Other) noexcept {
    if (Pager) Pager->Pause(true);
    if (Other.Pager) Other.Pager->Pause(true);
    const std::size_t Size = View().size(), OtherSize = Other.View().size();
    std::swap(Data, Other.Data);
    std::swap(Capacity, Other.Capacity);
    // A block that ends at the text makes the next piece go through Overflow, which tells a
    // pager where the text now is.
    SetBlock(Data, OtherSize, Pager ? OtherSize : Capacity);
    Other.SetBlock(Other.Data, Size, Other.Pager ? Size : Other.Capacity);
}

void TText::Overflow(std::size_t More) {
    if (Bounded && View().size() + More > Bounded->Bound) {
        Bounded->Reached(*this);
        // The block ends at the bound, which Reached may have lowered, so that this is called
        // again there.
        const std::size_t Size = View().size();
        const std::size_t Limit = std::max(std::min(Capacity, Bounded->Bound), Size);
        if (!Pager && More <= Limit - Size) return SetBlock(Data, Size, Limit);
    }
    const std::size_t Size = View().size();
    if (More > Capacity - Size) {
        if (More > std::numeric_limits<std::size_t>::max() - Size) throw std::bad_alloc();
        std::size_t Grown = Capacity < 256 ? 256 : Capacity * 2;
        if (Grown < Capacity || Grown < Size + More) Grown = Size + More;
        if (Pager) Pager->Pause(false);
        // As operator new does: the new-handler may free memory and return, or end the program.
        void* Moved;
        while (!(Moved = std::realloc(Data, Grown))) {
            const std::new_handler Handler = std::get_new_handler();
            if (!Handler) throw std::bad_alloc();
            Handler();
        }
        Data = static_cast<char*>(Moved);
        Capacity = Grown;
    }
    std::size_t Limit = Capacity;
    if (Pager) {
        if (Pager->Follow(Data, Size, Capacity))
            Limit = Size + std::min(Capacity - Size, std::max(More, Step));
        else
            Pager.reset();
    }
    SetBlock(Data, Size, Limit);
}
