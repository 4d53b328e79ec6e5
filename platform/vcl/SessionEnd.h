#pragma once

#include <memory>

// While an instance lives, SIGTERM, SIGINT and SIGHUP close the application's main form the way a
// user's close does (its close handlers run and it may write its settings), as a window is asked
// to close at the end of a desktop session. A second signal while the first is being handled ends
// the process at once, so a program that hangs can still be stopped. The previous handlers come
// back when the instance ends. One instance at a time; main thread only.
class TSessionEndHandler final {
public:
    TSessionEndHandler();
    ~TSessionEndHandler();
    TSessionEndHandler(const TSessionEndHandler&) = delete;
    TSessionEndHandler& operator=(const TSessionEndHandler&) = delete;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};
