#pragma once

// Puts LC_NUMERIC on a locale whose decimal sign is a comma for the life of the object, so that number
// tables can show that they do not depend on the process locale. An installed locale is used when there
// is one; otherwise one is compiled with localedef into a temporary folder (LOCPATH) when the locale
// sources are present. Available() is false when neither works; the caller skips.

#include "qzTestWait.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

class CommaLocale {
public:
    CommaLocale()
    {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        FSaved = current ? current : "C";
        if (const char* path = std::getenv("LOCPATH"))
            FSavedLocPath = path;
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8" })
            if (TryLocale(name))
                return;
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        if (localedef.isEmpty() || !QTemporaryDir().isValid())
            return;
        FDir = std::make_unique<QTemporaryDir>();
        const QString target = FDir->filePath(QStringLiteral("de_DE.UTF-8"));
        QProcess process;
        process.start(localedef,
            { QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                target });
        if (!process.waitForFinished(qztest::LongWaitMs))
            return;
        setenv("LOCPATH", FDir->path().toLocal8Bit().constData(), 1);
        if (!TryLocale("de_DE.UTF-8"))
            RestoreLocPath();
    }

    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, FSaved.c_str());
        RestoreLocPath();
    }

    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Available() const { return !FName.empty(); }
    const std::string& Name() const { return FName; }

private:
    bool TryLocale(const char* name)
    {
        if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') {
            FName = name;
            return true;
        }
        std::setlocale(LC_NUMERIC, FSaved.c_str());
        return false;
    }

    void RestoreLocPath()
    {
        if (FSavedLocPath)
            setenv("LOCPATH", FSavedLocPath->c_str(), 1);
        else
            unsetenv("LOCPATH");
    }

    std::string FSaved;
    std::optional<std::string> FSavedLocPath;
    std::string FName;
    std::unique_ptr<QTemporaryDir> FDir;
};
