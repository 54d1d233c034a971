/*
 * Runs a thread through CreateThread, whose entry takes one pointer: Start keeps the body and its
 * argument in the object, and Enter reads them back on the new thread.
 */
#include "osthread.h"

#include <thread>

#include <windows.h>

namespace OSThread {

unsigned UsableCores() noexcept {
    const unsigned Count = std::thread::hardware_concurrency();
    return Count > 0 ? Count : 1;
}

DWORD WINAPI TThread::Enter(LPVOID This) {
    const TThread& Thread = *static_cast<TThread*>(This);
    Thread.Body(Thread.Argument);
    return 0;
}

bool TThread::Start(void* (*Run)(void*), void* With) noexcept {
    // Both are stored before the thread exists, since it may read them at once; the object must
    // stay in place until then.
    Body = Run;
    Argument = With;
    // The size is reserved, not committed: the pages come as the stack grows.
    Id = ::CreateThread(nullptr, StackSize, &TThread::Enter, this,
                        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    Started = Id != nullptr;
    return Started;
}

void TThread::Join() noexcept {
    if (Started) {
        ::WaitForSingleObject(Id, INFINITE);
        ::CloseHandle(Id);
    }
    Id = nullptr;
    Started = false;
}

} // namespace OSThread
