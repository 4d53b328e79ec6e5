#include "platform/os/SystemFiles.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex PathsLock;
QString ServicesPath;
QString HostsPath;

QString Get(const QString& value, const char* fallback)
{
    QMutexLocker lock(&PathsLock);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

QString Set(QString& value, const QString& path, const char* fallback)
{
    QMutexLocker lock(&PathsLock);
    const QString old = value.isEmpty() ? QString::fromLatin1(fallback) : value;
    value = path;
    return old;
}

} // namespace

QString OsServicesFile()
{
    return Get(ServicesPath, "/etc/services");
}

QString SetOsServicesFile(const QString& Path)
{
    return Set(ServicesPath, Path, "/etc/services");
}

QString OsHostsFile()
{
    return Get(HostsPath, "/etc/hosts");
}

QString SetOsHostsFile(const QString& Path)
{
    return Set(HostsPath, Path, "/etc/hosts");
}
