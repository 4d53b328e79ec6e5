#include "platform/os/Shell.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>

namespace {

QMutex OpenerLock;
QString Opener;

// "scheme:" as in http://..., mailto:... (two letters at least, so "C:" is no scheme).
bool HasScheme(const QString& Target)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(Target).hasMatch();
}

} // namespace

QString ShellOpener()
{
    QMutexLocker lock(&OpenerLock);
    return Opener.isEmpty() ? QStringLiteral("xdg-open") : Opener;
}

QString SetShellOpener(const QString& Program)
{
    QMutexLocker lock(&OpenerLock);
    const QString old = Opener.isEmpty() ? QStringLiteral("xdg-open") : Opener;
    Opener = Program;
    return old;
}

bool ShellOpen(const QString& Target)
{
    if (Target.isEmpty())
        return false;
    QString argument = Target;
    if (!HasScheme(Target)) {
        const QFileInfo info(Target);
        if (!info.exists())
            return false;
        // Absolute, so that a name beginning with "-" is never read as an option of the opener.
        argument = info.absoluteFilePath();
    }
    return QProcess::startDetached(ShellOpener(), { argument });
}
