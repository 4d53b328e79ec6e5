#include "platform/vcl/ModalKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// Swallows the releases and repeats of keys that a closed dialog saw pressed; a fresh press of
// such a key passes, since its earlier press has ended somewhere else. Deletes itself when no
// key is left, or goes with the application.
class THeldKeySwallower : public QObject {
public:
    explicit THeldKeySwallower(QSet<int> Keys)
        : QObject(QCoreApplication::instance())
        , FKeys(std::move(Keys))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(Event);
        if (!FKeys.contains(key->key()))
            return false;
        const bool fresh = Event->type() == QEvent::KeyPress && !key->isAutoRepeat();
        if (!key->isAutoRepeat())
            FKeys.remove(key->key());
        if (FKeys.isEmpty()) {
            QCoreApplication::instance()->removeEventFilter(this);
            deleteLater();
        }
        return !fresh;
    }

private:
    QSet<int> FKeys;
};

} // namespace

TModalKeyGuard::TModalKeyGuard()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

TModalKeyGuard::~TModalKeyGuard()
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    if (!FHeld.isEmpty())
        new THeldKeySwallower(FHeld); // owned by the application
}

bool TModalKeyGuard::eventFilter(QObject*, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<const QKeyEvent*>(Event);
        if (key->key() != 0 && !key->isAutoRepeat()) {
            if (Event->type() == QEvent::KeyPress)
                FHeld.insert(key->key());
            else
                FHeld.remove(key->key());
        }
    }
    return false;
}
