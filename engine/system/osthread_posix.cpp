/*
 * Counts processors from the affinity mask and wraps a pthread, with Started telling Join whether
 * there is a thread to wait for.
 */
#include "osthread.h"

#include <sched.h>

namespace OSThread {

unsigned UsableCores() noexcept {
    cpu_set_t Set;
    CPU_ZERO(&Set);
    if (sched_getaffinity(0, sizeof Set, &Set) != 0) return 1;
    const int Count = CPU_COUNT(&Set);
    return Count > 0 ? static_cast<unsigned>(Count) : 1;
}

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
    // A second Join then does nothing; joining the same pthread twice is undefined.
    Started = false;
}

} // namespace OSThread
