// Word-sized accesses to the plain variables that the host's UI thread writes and the render thread
// reads (touches, keys, settings, polled requests). Relaxed atomics: no ordering and no lock, the values
// are seen exactly when plain loads would see them, but a field is never read half-written.
#pragma once

template <typename T> inline void RelaxedStore(T &field, T value) {
    __atomic_store(&field, &value, __ATOMIC_RELAXED);
}

template <typename T> inline T RelaxedLoad(const T &field) {
    T value;
    __atomic_load(&field, &value, __ATOMIC_RELAXED);
    return value;
}

// Read and replace in one step, so a request set between the read and the reset is not lost.
template <typename T> inline T RelaxedExchange(T &field, T value) {
    T old;
    __atomic_exchange(&field, &value, &old, __ATOMIC_RELAXED);
    return old;
}
