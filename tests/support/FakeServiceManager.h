#pragma once

#include "platform/os/Services.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Puts a script in the place of systemctl and loginctl that records every call (its arguments
// joined by "|", one call a line) and answers "show" from a file per unit holding its properties.
// "start" and "stop" write the state named in the unit's "after-start"/"after-stop" file.
class FakeServiceManager {
public:
    FakeServiceManager()
    {
        Script = Dir.filePath(QStringLiteral("fakectl"));
        Calls = Dir.filePath(QStringLiteral("calls"));
        QDir(Dir.path()).mkdir(QStringLiteral("units"));
        QFile f(Script);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("#!/bin/sh\n"
                               "d='%1'\n"
                               "line=''; for a in \"$@\"; do line=\"$line$a|\"; done\n"
                               "printf '%s\\n' \"$line\" >> \"$d/calls\"\n"
                               "for last in \"$@\"; do :; done\n"
                               "u=\"$d/units/$last\"\n"
                               "case \"$1\" in\n"
                               " show) if [ -f \"$u\" ]; then cat \"$u\"; else printf "
                               "'LoadState=not-found\\nActiveState=inactive\\n'; fi\n"
                               "       [ -f \"$u.next\" ] && mv \"$u.next\" \"$u\";;\n"
                               " start|stop) [ -f \"$u.after-$1\" ] && cp \"$u.after-$1\" \"$u\"\n"
                               "       [ -f \"$u.after-$1.next\" ] && cp \"$u.after-$1.next\" \"$u.next\";;\n"
                               "esac\n"
                               "[ -f \"$d/fail\" ] && exit 1\n"
                               "exit 0\n")
                    .arg(Dir.path())
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        PreviousService = SetOsServiceManagerProgram(Script);
        PreviousSession = SetOsSessionManagerProgram(Script);
    }
    ~FakeServiceManager()
    {
        SetOsServiceManagerProgram(PreviousService);
        SetOsSessionManagerProgram(PreviousSession);
    }

    // Unit's properties now and after a start or stop (Active "" leaves it as it is).
    void SetUnit(const QString& Unit, const QByteArray& Active, const QByteArray& AfterStart = {},
        const QByteArray& AfterStop = {}, const QByteArray& Freezer = "running")
    {
        Write(Unit, Active, Freezer);
        if (!AfterStart.isEmpty())
            Write(Unit + QStringLiteral(".after-start"), AfterStart, "running");
        if (!AfterStop.isEmpty())
            Write(Unit + QStringLiteral(".after-stop"), AfterStop, "running");
    }
    // The state the unit moves to after the first "show" that follows a start.
    void SetAfterStartThen(const QString& Unit, const QByteArray& Active)
    {
        Write(Unit + QStringLiteral(".after-start.next"), Active, "running");
    }
    // The state the unit moves to after its next "show".
    void SetNext(const QString& Unit, const QByteArray& Active)
    {
        Write(Unit + QStringLiteral(".next"), Active, "running");
    }
    void SetFailing(bool Fail)
    {
        if (Fail) {
            QFile f(Dir.filePath(QStringLiteral("fail")));
            f.open(QIODevice::WriteOnly);
        } else {
            QFile::remove(Dir.filePath(QStringLiteral("fail")));
        }
    }
    QStringList TakeCalls()
    {
        QFile f(Calls);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        f.remove();
        return lines;
    }

    QTemporaryDir Dir;
    QString Script;
    QString Calls;

private:
    void Write(const QString& Name, const QByteArray& Active, const QByteArray& Freezer)
    {
        QFile f(Dir.filePath(QStringLiteral("units/") + Name));
        f.open(QIODevice::WriteOnly);
        f.write("LoadState=loaded\nActiveState=" + Active + "\nSubState=x\nFreezerState=" + Freezer + "\n");
    }
    QString PreviousService;
    QString PreviousSession;
};
