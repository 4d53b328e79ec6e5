/*
 * In SetUp the fixture points the registry root and system folder variables at a new temporary
 * folder and opens a console file there. TearDown restores each saved value, or unsets the
 * variable if it was unset before. NewTools hands out tools that log under that folder and write
 * their console to the fixture's descriptor, which ConsoleLines reads back.
 */
#pragma once

// A logging service inside a temporary installation (registry and TEVRASYS moved there), its
// console captured in a file.

#include "infrastructure/logging/qzConsoleTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace qztest {

class TConsoleToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Saved before the change; qgetenv gives a null array for an unset variable, which
        // TearDown uses to unset it again.
        for (const char* name : { "TEVRA_REGISTRY_ROOT", "TEVRASYS" })
            FSaved.emplace_back(name, qgetenv(name));
        qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(FDir.filePath(QStringLiteral("registry"))));
        qputenv("TEVRASYS", QFile::encodeName(FDir.path()));
        ConsoleFile = FDir.filePath(QStringLiteral("console.out"));
        // O_TRUNC gives each test an empty console file; every NewTools shares this descriptor,
        // and TearDown closes it.
        FConsole = ::open(
            QFile::encodeName(ConsoleFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(FConsole, 0);
    }
    void TearDown() override
    {
        if (FConsole >= 0)
            ::close(FConsole);
        for (const auto& [name, value] : FSaved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    // A service whose files go to "<temp>/log/prog-yyyymmdd.txt" and whose console is captured.
    std::unique_ptr<TqzConsoleTools> NewTools()
    {
        auto tools = std::make_unique<TqzConsoleTools>();
        // LogFile is a prefix to which the tools add date and number, as in "prog-20170910.txt".
        tools->LogFile = LogFolder() + QStringLiteral("prog");
        tools->StdOutputHandle = FConsole;
        return tools;
    }

    QString LogFolder() const { return FDir.path() + QStringLiteral("/log/"); }
    QString Path(const QString& Name) const { return FDir.filePath(Name); }

    // Everything written to the console so far, lines without their CR LF.
    QStringList ConsoleLines() const { return FileLines(ConsoleFile); }

    static QStringList FileLines(const QString& Name)
    {
        QFile f(Name);
        // A missing file gives the one line "<missing>", so it never equals an empty list.
        if (!f.open(QIODevice::ReadOnly))
            return { QStringLiteral("<missing>") };
        QString text = QString::fromUtf8(f.readAll());
        QStringList lines = text.split(QStringLiteral("\r\n"));
        // A final CR LF leaves one empty piece, which is dropped.
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        return lines;
    }

    QString ConsoleFile;

private:
    QTemporaryDir FDir;
    int FConsole = -1;
    std::vector<std::pair<const char*, QByteArray>> FSaved;
};

} // namespace qztest
