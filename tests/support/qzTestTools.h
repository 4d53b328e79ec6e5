#pragma once

// Small helpers shared by the tests: files read and written whole, string lists as Qt lists, and
// user format settings or a command line put in place for the length of a scope.

#include "platform/os/Console.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FormatSettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qztest {

// The bytes of a file, "<missing>" when it cannot be read.
inline QByteArray ReadBytes(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes a file whole, making the folders above it; a file that cannot be written fails the test.
inline void WriteBytes(const QString& Path, const QByteArray& Data = "x")
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    f.write(Data);
}

// Writes a file whole into a folder and gives its path.
inline QString WriteBytesIn(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Data)
{
    const QString path = Dir.filePath(Name);
    WriteBytes(path, Data);
    return path;
}

// The entries of a string list, in its order.
inline QStringList ToList(const TStrings& List)
{
    QStringList out;
    for (int i = 0; i < List.Count(); ++i)
        out << List[i];
    return out;
}

// Fixed user format settings until the end of the scope, the real ones afterwards.
class TUserSettingsScope {
public:
    explicit TUserSettingsScope(const TFormatSettings& Settings) { SetUserFormatSettings(Settings); }
    ~TUserSettingsScope() { ResetUserFormatSettings(); }
    TUserSettingsScope(const TUserSettingsScope&) = delete;
    TUserSettingsScope& operator=(const TUserSettingsScope&) = delete;
};

// The program's command line replaced until the end of the scope.
class TCommandLineScope {
public:
    explicit TCommandLineScope(const QStringList& Arguments) { OsSetCommandLine(Arguments); }
    ~TCommandLineScope() { OsSetCommandLine({}); }
    TCommandLineScope(const TCommandLineScope&) = delete;
    TCommandLineScope& operator=(const TCommandLineScope&) = delete;
};

} // namespace qztest
