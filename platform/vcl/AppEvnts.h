#pragma once

// The application-events component: handlers of the application's events that any unit can own.

#include "platform/vcl/Classes.h"

#include <functional>

using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;

class TApplicationEvents : public TComponent {
    QZ_CLASS(TApplicationEvents, TComponent)
public:
    explicit TApplicationEvents(TComponent* AOwner);
    ~TApplicationEvents() override;

    // Runs each time the application has handled its messages and is about to wait for more.
    TIdleEvent OnIdle;

    // The application's idle moment: every live component's OnIdle, in creation order. The event
    // loop calls it before it waits; tests may call it to stand for one idle moment.
    static void DoIdle();
};
