#include "console.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <new>

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// Set by the first thread that runs out of memory: threads that run out together say it once.
std::atomic_flag OutOfMemory;

void OnOutOfMemory() {
    // The others wait for the first one to end the process: ending it themselves could cut its
    // message off before it is written.
    if (OutOfMemory.test_and_set())
        for (;;)
            ::pause();
    static constexpr char Message[] = "xml2html: Out of memory\n";
    [[maybe_unused]] const ssize_t Written = ::write(2, Message, sizeof Message - 1);
    ::_exit(1);
}

} // namespace

std::optional<std::vector<std::string>> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrintError(std::string_view Text) {
    std::fwrite(Text.data(), 1, Text.size(), stderr);
}

void InstallCleanup() {
    std::set_new_handler(OnOutOfMemory);
#ifdef M_ARENA_MAX
    // glibc gives each thread a heap of its own, and each takes 64 MiB of address space: under a
    // limit on it (ulimit -v) that one thread's conversion fits in, the threads of a conversion
    // in parts ran out of memory. The threads allocate a block at a time, so one heap costs
    // them nothing measurable.
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

void HoldSignals() noexcept {
    sigset_t All;
    sigfillset(&All);
    // Those that the program's own fault raises stay: blocked, they would have no defined end.
    for (const int Fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        sigdelset(&All, Fault);
    pthread_sigmask(SIG_BLOCK, &All, nullptr);
}
