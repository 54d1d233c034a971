/*
 * Runs a given function on a POSIX thread with a set stack size; Join waits only after a
 * successful Start, so repeating it does nothing.
 */
#include "osthread.h"

namespace OSThread {

bool TThread::Start(void* (*Body)(void*), void* Argument) noexcept {
    pthread_attr_t Attributes;
    if (pthread_attr_init(&Attributes) != 0) return false;
    pthread_attr_setstacksize(&Attributes, StackSize);
    Started = pthread_create(&Id, &Attributes, Body, Argument) == 0;
    pthread_attr_destroy(&Attributes);
    return Started;
}

void TThread::Join() noexcept {
    if (Started) pthread_join(Id, nullptr);
    Started = false;
}

} // namespace OSThread
