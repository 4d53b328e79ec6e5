#pragma once

#include <cstddef>
#include <functional>

// Work spread over the processors for the duration of one call.
class TParallel final {
public:
    TParallel() = delete;

    // How many threads share work of Units units when each should get at least MinUnits of it:
    // at least one, at most one per processor.
    static std::size_t Threads(std::size_t Units, std::size_t MinUnits);
    // Runs Work(i) once for every i below Count on up to Threads threads, no more than there are
    // processors, the calling one among them, and returns when all are done. After an exception
    // no further i is begun; the first exception raised passes to the caller once the other
    // threads have finished.
    static void For(std::size_t Count, std::size_t Threads, const std::function<void(std::size_t)>& Work);
};
