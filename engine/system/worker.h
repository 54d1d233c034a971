// A thread that serves one object, and the lock and signal the two share.
#pragma once

#include "osthread.h"

#include <condition_variable>
#include <mutex>

// The owner's Run runs on the worker's thread; it takes Lock, waits on Changed for work or for
// Stopping, and returns once Stopping is set. The owner declares its worker after every member
// that Run uses, so that the thread has ended before any of them goes.
class TWorker {
public:
    TWorker() = default;
    ~TWorker() { Stop(); }
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    // Runs Owner.Run() on a thread of its own; false when none can be had.
    template <class TOwner>
    bool Start(TOwner& Owner) noexcept {
        return Thread.Start(
            [](void* Argument) -> void* {
                static_cast<TOwner*>(Argument)->Run();
                return nullptr;
            },
            &Owner);
    }
    // Sets Stopping, wakes the thread and waits for it to end; again, or without a start, it
    // only waits for nothing.
    void Stop() noexcept {
        {
            const std::lock_guard<std::mutex> Hold(Lock);
            Stopping = true;
        }
        Changed.notify_all();
        Thread.Join();
    }

    std::mutex Lock;
    std::condition_variable Changed;
    bool Stopping = false; // under Lock

private:
    OSThread::TThread Thread;
};
