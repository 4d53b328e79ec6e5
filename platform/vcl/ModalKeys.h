#pragma once

// Keeps the keys of a modal dialog inside it: a key pressed while the dialog runs and still held
// when it closes (the Enter that confirmed it, the Escape that cancelled it) has its release and
// repeats swallowed, so that they do not act again in the window below.

#include <QObject>
#include <QSet>

class TModalKeyGuard : public QObject {
public:
    // Watches the keys pressed from now on.
    TModalKeyGuard();
    // Hands the keys still held to a filter that swallows their releases.
    ~TModalKeyGuard() override;
    TModalKeyGuard(const TModalKeyGuard&) = delete;
    TModalKeyGuard& operator=(const TModalKeyGuard&) = delete;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QSet<int> FHeld;
};
