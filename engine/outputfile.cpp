#include "outputfile.h"

#include "worker.h"

#include <algorithm>
#include <cassert>

// Writes the blocks handed to it, and the bytes lent to it, in order, on a thread of its own.
// Three blocks go round between the two threads: one being written, one queued and one that the
// caller fills. After a failure what follows is dropped unwritten, and the failure is kept for
// the caller.
class TOutputFile::TWriterThread {
public:
    explicit TWriterThread(TBlockTarget& Target) : Target(Target) {
        for (TBlock& Block : Blocks)
            Free[FreeCount++] = &Block;
    }
    // Drops what is queued and waits for what is being written, if anything.
    ~TWriterThread() {
        {
            const std::lock_guard<std::mutex> Hold(Worker.Lock);
            Dropping = true;
        }
        Worker.Stop();
    }
    TWriterThread(const TWriterThread&) = delete;
    TWriterThread& operator=(const TWriterThread&) = delete;

    // False when no thread can be had.
    bool Start() noexcept { return Worker.Start(*this); }
    // Queues Full (when not null) and returns a free block, waiting for one.
    TBlock* Exchange(TBlock* Full) {
        std::unique_lock<std::mutex> Hold(Worker.Lock);
        if (Full) Queue(Hold, {Full->Bytes.get(), Full->Size, Full});
        Worker.Changed.wait(Hold, [this] { return FreeCount > 0; });
        return Free[--FreeCount];
    }
    // Queues Full without taking another block.
    void Hand(TBlock* Full) {
        std::unique_lock<std::mutex> Hold(Worker.Lock);
        Queue(Hold, {Full->Bytes.get(), Full->Size, Full});
    }
    // An empty piece is queued too, so that Settle counts it among the last lent.
    void Lend(std::string_view Bytes) {
        std::unique_lock<std::mutex> Hold(Worker.Lock);
        Queue(Hold, {Bytes.data(), Bytes.size(), nullptr});
    }
    // Waits until at most the Left pieces lent last are queued, the others written or dropped
    // after a failure.
    void Settle(std::size_t Left) noexcept {
        std::unique_lock<std::mutex> Hold(Worker.Lock);
        Worker.Changed.wait(Hold, [this, Left] { return LentCount <= Left; });
    }
    // The first failure so far, or 0.
    int Failure() {
        const std::lock_guard<std::mutex> Hold(Worker.Lock);
        return Error;
    }
    // Writes all that is queued and ends the thread; returns the first failure, or 0.
    int Finish() {
        Worker.Stop();
        return Error;
    }

private:
    friend class TWorker;
    // A block is allocated only when the caller first needs it. More blocks gained nothing on a
    // loaded machine and cost their memory.
    static constexpr std::size_t Count = 3;
    // Every block, and two pieces lent besides: the next piece is queued before the one before
    // it has been written, so that the thread never waits for it.
    static constexpr std::size_t Room = Count + 2;

    struct TPiece {
        const char* Bytes;
        std::size_t Size;
        TBlock* Block; // null when lent
    };

    void Queue(std::unique_lock<std::mutex>& Hold, TPiece Piece) {
        Worker.Changed.wait(Hold, [this] { return QueuedCount < Room; });
        Queued[(First + QueuedCount++) % Room] = Piece;
        if (!Piece.Block) ++LentCount;
        Worker.Changed.notify_all();
    }

    void Run() {
        std::unique_lock<std::mutex> Hold(Worker.Lock);
        for (;;) {
            Worker.Changed.wait(Hold, [this] { return QueuedCount > 0 || Worker.Stopping; });
            if (QueuedCount == 0 || Dropping) return;
            const TPiece Piece = Queued[First];
            const bool Write = Error == 0;
            Hold.unlock();
            const int Failed = Write && Piece.Size > 0 ? Target.Write(Piece.Bytes, Piece.Size) : 0;
            Hold.lock();
            // Dequeued only now, so that Settle waits for the write and a piece waits for room.
            First = (First + 1) % Room;
            --QueuedCount;
            if (Failed != 0 && Error == 0) Error = Failed;
            if (Piece.Block)
                Free[FreeCount++] = Piece.Block;
            else
                --LentCount;
            Worker.Changed.notify_all();
        }
    }

    TBlockTarget& Target;
    TBlock Blocks[Count];
    // The queue of what is to be written, oldest first, and the stack of free blocks; the block
    // the caller fills is in neither.
    TPiece Queued[Room] = {};
    std::size_t First = 0;
    std::size_t QueuedCount = 0;
    std::size_t LentCount = 0; // of those queued
    TBlock* Free[Count] = {};
    std::size_t FreeCount = 0;
    bool Dropping = false;
    int Error = 0;
    TWorker Worker;
};

TOutputFile::TOutputFile(const std::string& FName) : TOutputFile(OSFile::Create(FName), true) {}

TOutputFile::TOutputFile(OSFile::THandle Handle, bool Owns, TWriter Mode, std::size_t Size)
    : File(Handle), Owned(Owns), OwnTarget(Handle), Target(*OwnTarget),
      BlockSize(std::max<std::size_t>(Size, 1)) {
    StartWriter(Mode);
}

TOutputFile::TOutputFile(TBlockTarget& To, TWriter Mode, std::size_t Size)
    : File(), Owned(false), Target(To), BlockSize(std::max<std::size_t>(Size, 1)) {
    StartWriter(Mode);
}

void TOutputFile::StartWriter(TWriter Mode) {
#ifdef XMLSAX_NO_WRITER_THREADS
    Mode = TWriter::Caller; // a benchmark build that measures what the thread gains
#endif
    if (Mode != TWriter::Thread) return;
    try {
        Writer = std::make_unique<TWriterThread>(Target);
    } catch (...) {
        if (Owned) OSFile::Close(File);
        throw;
    }
    // Without a thread (memory or a process limit), this thread writes.
    if (!Writer->Start()) Writer.reset();
}

TOutputFile::~TOutputFile() {
    Writer.reset();
    if (Owned && !Closed) OSFile::Close(File);
}

void TOutputFile::TakeBlock(TBlock& Block, std::size_t More) {
    const std::size_t Needed = std::max(BlockSize, More);
    if (Block.Capacity < Needed) {
        Block.Bytes.reset();
        Block.Capacity = 0;
        Block.Bytes = std::make_unique_for_overwrite<char[]>(Needed);
        Block.Capacity = Needed;
    }
    Current = &Block;
    SetBlock(Block.Bytes.get(), 0, Block.Capacity);
}

void TOutputFile::Fail(int Number) {
    if (Error == 0) Error = Number;
    OSFile::RaiseError(Error);
}

void TOutputFile::Overflow(std::size_t More) {
    assert(!Closed);
    if (Error != 0) Fail(Error);
    const std::size_t Used = Filled().size();
    if (Current && Used == 0) {
        TakeBlock(*Current, More);
        return;
    }
    if (Current) Current->Size = Used;
    if (Writer) {
        TBlock* Next = Writer->Exchange(Current);
        TakeBlock(*Next, More);
        if (const int Failed = Writer->Failure()) Fail(Failed);
        return;
    }
    if (Current) {
        if (const int Failed = Target.Write(Own.Bytes.get(), Used)) Fail(Failed);
    }
    TakeBlock(Own, More);
}

void TOutputFile::Flush() {
    if (Error != 0) Fail(Error);
    const std::size_t Used = Filled().size();
    if (!Current || Used == 0) return;
    Current->Size = Used;
    if (Writer) {
        Writer->Hand(Current);
        Current = nullptr;
        SetBlock(nullptr, 0, 0);
        if (const int Failed = Writer->Failure()) Fail(Failed);
        return;
    }
    SetBlock(Own.Bytes.get(), 0, Own.Capacity);
    if (const int Failed = Target.Write(Own.Bytes.get(), Used)) Fail(Failed);
}

void TOutputFile::Lend(std::string_view Bytes) {
    Flush();
    if (Writer) {
        if (const int Failed = Writer->Failure()) Fail(Failed);
        return Writer->Lend(Bytes);
    }
    if (Bytes.empty()) return;
    if (const int Failed = Target.Write(Bytes.data(), Bytes.size())) Fail(Failed);
}

void TOutputFile::Settle(std::size_t Left) noexcept {
    if (Writer) Writer->Settle(Left);
}

void TOutputFile::Close() {
    if (Closed) return;
    Flush();
    Closed = true;
    int Failed = 0;
    if (Writer) {
        Failed = Writer->Finish();
        Writer.reset();
    }
    if (Owned) {
        const int NotClosed = OSFile::Close(File);
        if (Failed == 0) Failed = NotClosed;
    }
    if (Failed != 0) Fail(Failed);
}
