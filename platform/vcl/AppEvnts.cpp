#include "platform/vcl/AppEvnts.h"

#include "platform/vcl/Controls.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

std::vector<TApplicationEvents*>& Live()
{
    static std::vector<TApplicationEvents*> list;
    return list;
}

bool InIdle = false;

// Hooks the main thread's event loop once: its dispatcher says when it is about to wait.
void ConnectDispatcher()
{
    static bool connected = false;
    if (connected || !QCoreApplication::instance())
        return;
    QAbstractEventDispatcher* dispatcher = QCoreApplication::instance()->thread()->eventDispatcher();
    if (!dispatcher)
        return;
    connected = true;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
        [] { TApplicationEvents::DoIdle(); });
}

} // namespace

TApplicationEvents::TApplicationEvents(TComponent* AOwner)
    : TComponent(AOwner)
{
    Live().push_back(this);
    ConnectDispatcher();
}

TApplicationEvents::~TApplicationEvents()
{
    auto& list = Live();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TApplicationEvents::DoIdle()
{
    // A handler that runs the event loop itself does not start another idle pass.
    if (InIdle)
        return;
    InIdle = true;
    // Handlers may free components: each is looked up again before it runs.
    const std::vector<TApplicationEvents*> snapshot = Live();
    for (TApplicationEvents* events : snapshot) {
        const auto& list = Live();
        if (std::find(list.begin(), list.end(), events) == list.end() || !events->OnIdle)
            continue;
        bool done = true;
        SafeInvoke([&] { events->OnIdle(events, done); });
    }
    InIdle = false;
}
