/*
 * Turns SIGTERM, SIGINT and SIGHUP into a close of the main form, or Terminate when there is none,
 * run on the event loop. The signal handler only writes one byte to a non-blocking pipe; a socket
 * notifier on the read end drains it and closes.
 */
#include "platform/vcl/SessionEnd.h"

#include "platform/vcl/Forms.h"

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals = { SIGTERM, SIGINT, SIGHUP };

// The write end of the pipe that carries a signal into the event loop; -1 when no handler is set.
volatile sig_atomic_t gWriteEnd = -1;
// Set by the first signal and cleared only when a handler object is made, so any later signal
// takes the default action.
volatile sig_atomic_t gPending = 0;

void OnSignal(int Signal)
{
    if (gPending) {
        // The close did not end the program: the signal's default action does.
        ::signal(Signal, SIG_DFL);
        ::raise(Signal);
        return;
    }
    gPending = 1;
    const int fd = gWriteEnd;
    if (fd >= 0) {
        const char byte = char(Signal);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
}

} // namespace

struct TSessionEndHandler::TState {
    int Pipe[2] = { -1, -1 };
    std::array<struct sigaction, kSignals.size()> Previous {};
    std::unique_ptr<QSocketNotifier> Notifier;
};

TSessionEndHandler::TSessionEndHandler()
    : FState(std::make_unique<TState>())
{
    // If the pipe cannot be made, no handler is installed, and the destructor sees Pipe[0] still
    // at -1.
    if (::pipe2(FState->Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    gPending = 0;
    gWriteEnd = FState->Pipe[1];
    FState->Notifier = std::make_unique<QSocketNotifier>(FState->Pipe[0], QSocketNotifier::Read);
    QObject::connect(FState->Notifier.get(), &QSocketNotifier::activated, [state = FState.get()] {
        char byte = 0;
        // Drains every pending byte, so the notifier does not fire again for leftovers.
        while (::read(state->Pipe[0], &byte, 1) > 0) { }
        if (Application && Application->MainForm())
            Application->MainForm()->Close();
        else if (Application)
            Application->Terminate();
    });
    struct sigaction action { };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &FState->Previous[i]);
}

TSessionEndHandler::~TSessionEndHandler()
{
    if (FState->Pipe[0] < 0)
        return;
    // Restores the saved dispositions before clearing gWriteEnd and closing the pipe.
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &FState->Previous[i], nullptr);
    gWriteEnd = -1;
    FState->Notifier.reset();
    ::close(FState->Pipe[0]);
    ::close(FState->Pipe[1]);
}
