/*
 * Copies the arguments out of argv, passes messages to stderr, and sets what a failed allocation
 * or a signal does to the process.
 */
#include "console.h"

#include <csignal>
#include <cstdio>
#include <new>

#include <pthread.h>
#include <unistd.h>

namespace {

void OnOutOfMemory() {
    static constexpr char Message[] = "xml2html: Out of memory\n";
    // Needs no heap, which has just run out.
    [[maybe_unused]] const ssize_t Written = ::write(2, Message, sizeof Message - 1);
    ::_exit(1);
}

} // namespace

std::optional<std::vector<std::string>> ProgramArguments(int argc, char** argv) {
    // With argc 0 there is no name to skip, and starting at argv + 1 would run past the end.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrintError(std::string_view Text) {
    std::fwrite(Text.data(), 1, Text.size(), stderr);
}

void InstallCleanup() {
    std::set_new_handler(OnOutOfMemory);
}

void HoldSignals() noexcept {
    sigset_t All;
    sigfillset(&All);
    // Those that the program's own fault raises stay: blocked, they would have no defined end.
    for (const int Fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        sigdelset(&All, Fault);
    // Sets the calling thread's mask, which threads created later inherit; those already running
    // keep theirs.
    pthread_sigmask(SIG_BLOCK, &All, nullptr);
}
