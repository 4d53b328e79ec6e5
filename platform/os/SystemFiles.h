#pragma once

#include <QString>

// The machine's services and hosts files ("/etc/services", "/etc/hosts" unless replaced, for tests
// and for machines that keep them elsewhere). The setters return the previous path; an empty path
// restores the default.
QString OsServicesFile();
QString SetOsServicesFile(const QString& Path);
QString OsHostsFile();
QString SetOsHostsFile(const QString& Path);
