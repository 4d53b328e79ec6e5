#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>

// A process-wide text with a built-in default that tests and installations may replace; an empty value
// gives the default back.
class TOverridableText {
public:
    explicit TOverridableText(const char* Default)
        : FDefault(Default)
    {
    }

    QString Get() const
    {
        QMutexLocker lock(&FLock);
        return Current();
    }

    // Gives the text in force before.
    QString Replace(const QString& Value)
    {
        QMutexLocker lock(&FLock);
        QString old = Current();
        FValue = Value;
        return old;
    }

private:
    QString Current() const { return FValue.isEmpty() ? QString::fromLatin1(FDefault) : FValue; }

    mutable QMutex FLock;
    QString FValue;
    const char* FDefault;
};
