#include "fileio.h"

#include "cachelines.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

std::string UnknownErrorMessage(int Number) {
    char Text[48];
    std::snprintf(Text, sizeof Text, "Unknown Run-Time error : %3.3d", Number);
    return Text;
}

} // namespace

const char* InOutErrorMessage(TInOutCode Code) noexcept {
    switch (Code) {
    case TInOutCode::FileNotFound:
        return "File not found";
    case TInOutCode::InvalidFilename:
        return "Invalid filename";
    case TInOutCode::TooManyOpenFiles:
        return "Too many open files";
    case TInOutCode::AccessDenied:
        return "Access denied";
    case TInOutCode::InvalidFileHandle:
        return "Invalid file handle";
    case TInOutCode::ReadPastEndOfFile:
        return "Read past end of file";
    case TInOutCode::DiskFull:
        return "Disk Full";
    case TInOutCode::FileNotAssigned:
        return "File not assigned";
    case TInOutCode::FileNotOpen:
        return "File not open";
    case TInOutCode::FileNotOpenForOutput:
        return "File not open for output";
    case TInOutCode::InvalidInput:
        return "Invalid input";
    }
    return "";
}

EInOutError::EInOutError(TInOutCode Code)
    : EInOutError(static_cast<int>(Code), InOutErrorMessage(Code)) {}

EInOutError::EInOutError(int Number, const std::string& Message)
    : std::runtime_error(Message), ErrorCode(Number) {}

EGeneralError::EGeneralError(int Number) : EInOutError(Number, UnknownErrorMessage(Number)) {}

TFileSource::TFileSource(const std::string& FName)
    : File(OSFile::OpenForReading(FName)), Owned(true) {}

TFileSource::~TFileSource() {
    if (Owned) OSFile::Close(File);
}

std::size_t TFileSource::Read(char* Buffer, std::size_t Size) {
    return OSFile::Read(File, Buffer, Size);
}

// Writes the blocks handed to it, in order, on a thread of its own. A few blocks go round
// between the two threads: the caller fills one while this thread writes another. After a
// failure the blocks that follow are returned unwritten, and the failure is kept for the caller.
class TOutputFile::TWriterThread {
public:
    explicit TWriterThread(TBlockTarget& Target) : Target(Target) {
        for (TBlock& Block : Blocks)
            Free[FreeCount++] = &Block;
    }
    // Drops what is queued and waits for the block being written, if any.
    ~TWriterThread() {
        {
            const std::lock_guard<std::mutex> Hold(Lock);
            Stopping = Dropping = true;
        }
        Changed.notify_all();
        Worker.Join();
    }
    TWriterThread(const TWriterThread&) = delete;
    TWriterThread& operator=(const TWriterThread&) = delete;

    // False when no thread can be had.
    bool Start() noexcept {
        return Worker.Start(
            [](void* This) -> void* {
                static_cast<TWriterThread*>(This)->Run();
                return nullptr;
            },
            this);
    }
    // Queues Full (when not null) and returns a free block, waiting for one.
    TBlock* Exchange(TBlock* Full) {
        std::unique_lock<std::mutex> Hold(Lock);
        if (Full) Queue(Full);
        Changed.wait(Hold, [this] { return FreeCount > 0; });
        return Free[--FreeCount];
    }
    // Queues Full without taking another block.
    void Hand(TBlock* Full) {
        const std::lock_guard<std::mutex> Hold(Lock);
        Queue(Full);
    }
    // The first failure so far, or 0.
    int Failure() {
        const std::lock_guard<std::mutex> Hold(Lock);
        return Error;
    }
    // Writes all that is queued and ends the thread; returns the first failure, or 0.
    int Finish() {
        {
            const std::lock_guard<std::mutex> Hold(Lock);
            Stopping = true;
        }
        Changed.notify_all();
        Worker.Join();
        return Error;
    }

private:
    // Enough for the caller to go on filling while this thread waits for a core: on a loaded
    // machine a thread can be held up for milliseconds, in which the caller fills several. A
    // block is allocated only when the caller first needs it.
    static constexpr std::size_t Count = 8;

    // Called with Lock held.
    void Queue(TBlock* Full) {
        Queued[(First + QueuedCount++) % Count] = Full;
        Changed.notify_all();
    }

    void Run() {
        std::unique_lock<std::mutex> Hold(Lock);
        for (;;) {
            Changed.wait(Hold, [this] { return QueuedCount > 0 || Stopping; });
            if (QueuedCount == 0 || Dropping) return;
            TBlock* Block = Queued[First];
            First = (First + 1) % Count;
            --QueuedCount;
            const bool Write = Error == 0;
            Hold.unlock();
            const int Failed = Write ? Target.Write(Block->Bytes.get(), Block->Size) : 0;
            // The caller fills the block next, on its own core: refilling a block whose lines
            // this thread's core still held stalled the caller, doubling its time.
            EvictFromCache(Block->Bytes.get(), Block->Size);
            Hold.lock();
            if (Failed != 0) Error = Failed;
            Free[FreeCount++] = Block;
            Changed.notify_all();
        }
    }

    TBlockTarget& Target;
    TBlock Blocks[Count];
    // The queue of full blocks, oldest first, and the stack of free ones; the block the caller
    // fills is in neither.
    TBlock* Queued[Count] = {};
    std::size_t First = 0;
    std::size_t QueuedCount = 0;
    TBlock* Free[Count] = {};
    std::size_t FreeCount = 0;
    bool Stopping = false;
    bool Dropping = false;
    int Error = 0;
    std::mutex Lock;
    std::condition_variable Changed;
    OSFile::TThread Worker;
};

TOutputFile::TOutputFile(const std::string& FName) : TOutputFile(OSFile::Create(FName), true) {}

TOutputFile::TOutputFile(OSFile::THandle Handle, bool Owns, TWriter Mode, std::size_t Size)
    : File(Handle), Owned(Owns), OwnTarget(Handle), Target(OwnTarget),
      BlockSize(std::max<std::size_t>(Size, 1)) {
    StartWriter(Mode);
}

TOutputFile::TOutputFile(TBlockTarget& To, TWriter Mode, std::size_t Size)
    : File(), Owned(false), OwnTarget(File), Target(To), BlockSize(std::max<std::size_t>(Size, 1)) {
    StartWriter(Mode);
}

void TOutputFile::StartWriter(TWriter Mode) {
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
