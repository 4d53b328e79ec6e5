/*
 * Keeps the paths of the services and hosts files in two overridable settings, with each getter
 * and setter delegating to its TOverridableText.
 */
#include "platform/os/SystemFiles.h"

#include "platform/os/OverridableText.h"

namespace {

TOverridableText ServicesPath("/etc/services");
TOverridableText HostsPath("/etc/hosts");

} // namespace

QString OsServicesFile()
{
    return ServicesPath.Get();
}

QString SetOsServicesFile(const QString& Path)
{
    return ServicesPath.Replace(Path);
}

QString OsHostsFile()
{
    return HostsPath.Get();
}

QString SetOsHostsFile(const QString& Path)
{
    return HostsPath.Replace(Path);
}
