// A thread of the operating system: osthread_posix.cpp for POSIX systems, osthread_win.cpp for
// Windows.
#pragma once

#include <cstddef>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace OSThread {

// How many processors this process may run on (sched_getaffinity; on Windows all the system's),
// at least 1.
unsigned UsableCores() noexcept;

// A thread with a small stack, for work that needs little of it. Starting one reports failure
// instead of throwing, since a throw can itself fail when memory has run out.
class TThread {
public:
    // Runs Body(Argument) on a new thread; false when none can be had.
    bool Start(void* (*Body)(void*), void* Argument) noexcept;
    // Waits for the thread to end; nothing when none was started.
    void Join() noexcept;

private:
    // Ample for the engine's workers, and little address space where it is limited (ulimit -v).
    static constexpr std::size_t StackSize = std::size_t{256} * 1024;
#ifdef _WIN32
    static unsigned long __stdcall Enter(void* This);
    void* Id = nullptr; // the thread's HANDLE
    void* (*Body)(void*) = nullptr;
    void* Argument = nullptr;
#else
    pthread_t Id{};
#endif
    bool Started = false;
};

} // namespace OSThread
