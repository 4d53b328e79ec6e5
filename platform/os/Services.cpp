/*
 * Drives the init system by running its command-line programs through QProcess with argument
 * lists, never a shell. Every public call goes through Run, which starts the configured program,
 * silences its standard input and error, and counts only a normal exit with code 0 as success. The
 * two program paths live in overridable settings that are read again on each call, so a
 * replacement takes effect at the next request. Unit names pass OsValidUnitName before they reach
 * the manager, and a "--" ahead of them keeps a name from being read as an option.
 */
#include "platform/os/Services.h"

#include "platform/os/OverridableText.h"

#include <QProcess>

#include <unistd.h>

namespace {

TOverridableText ServiceManager("/usr/bin/systemctl");
TOverridableText SessionManager("/usr/bin/loginctl");

// Runs the program with the arguments and waits for it; Output gets its standard output.
bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    // Output the caller does not want goes to the null device instead of collecting in QProcess's
    // buffer.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // Waits up to 10 s for the start and 120 s for the end; a program that overruns is killed,
    // given 5 s more to be collected, and the call reports failure.
    if (!process.waitForStarted(10000))
        return false;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    // A crash and a nonzero exit code both count as failure, so callers learn only whether the
    // manager accepted.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

QString OsServiceManagerProgram()
{
    return ServiceManager.Get();
}

QString SetOsServiceManagerProgram(const QString& Program)
{
    return ServiceManager.Replace(Program);
}

QString OsSessionManagerProgram()
{
    return SessionManager.Get();
}

QString SetOsSessionManagerProgram(const QString& Program)
{
    return SessionManager.Replace(Program);
}

bool OsValidUnitName(const QString& Name)
{
    if (Name.isEmpty() || Name.size() > 255 || Name.front() == u'-')
        return false;
    for (const QChar c : Name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u':' || u == u'-' || u == u'_' || u == u'.' || u == u'@' || u == u'\\';
        if (!ok)
            return false;
    }
    return true;
}

int OsServiceState(const QString& Unit)
{
    if (!OsValidUnitName(Unit))
        return 0;
    QByteArray output;
    // systemctl show prints one Property=value line for each requested property.
    if (!Run(OsServiceManagerProgram(),
            { QStringLiteral("show"), QStringLiteral("--property=LoadState"),
                QStringLiteral("--property=ActiveState"), QStringLiteral("--property=FreezerState"),
                QStringLiteral("--"), Unit },
            &output))
        return 0;
    QByteArray load, active, freezer;
    for (const QByteArray& line : output.split('\n')) {
        // The value is everything after the first "="; a line without one yields its whole text,
        // but only lines with a known prefix are kept.
        const QByteArray value = line.mid(line.indexOf('=') + 1).trimmed();
        if (line.startsWith("LoadState="))
            load = value;
        else if (line.startsWith("ActiveState="))
            active = value;
        else if (line.startsWith("FreezerState="))
            freezer = value;
    }
    // A unit the manager could not load, or output with no LoadState line, counts as unknown.
    if (load.isEmpty() || load == "not-found" || load == "bad-setting" || load == "error")
        return 0;
    // A frozen unit is the nearest thing to a paused service.
    static const struct {
        const char* Freezer;
        int State;
    } freezerTable[] = { { "frozen", 7 }, { "freezing", 6 }, { "thawing", 5 } };
    // The freezer state is checked before the active state, so a frozen running unit reports 7
    // (paused) rather than 4.
    for (const auto& row : freezerTable)
        if (freezer == row.Freezer)
            return row.State;
    static const struct {
        const char* Active;
        int State;
    } activeTable[] = { { "inactive", 1 }, { "failed", 1 }, { "maintenance", 1 }, { "activating", 2 },
        { "deactivating", 3 }, { "active", 4 }, { "reloading", 4 }, { "refreshing", 4 } };
    // Stopped, failed and maintenance all map to 1; ActiveState=reloading gives 4, running. A
    // state found in neither table yields 0.
    for (const auto& row : activeTable)
        if (active == row.Active)
            return row.State;
    return 0;
}

bool OsServiceStart(const QString& Unit)
{
    return OsValidUnitName(Unit)
        && Run(OsServiceManagerProgram(), { QStringLiteral("start"), QStringLiteral("--"), Unit });
}

bool OsServiceStop(const QString& Unit)
{
    return OsValidUnitName(Unit)
        && Run(OsServiceManagerProgram(), { QStringLiteral("stop"), QStringLiteral("--"), Unit });
}

bool OsShutdown(TOsShutdownAction Action, bool Force)
{
    if (Action == TOsShutdownAction::LogOff) {
        // The calling session when the login manager named one, else every session of the user.
        const QString session = qEnvironmentVariable("XDG_SESSION_ID");
        // XDG_SESSION_ID comes from the environment, so it is checked like a unit name before it
        // is passed on; an unset or malformed value falls back to ending every session of the real
        // user id.
        if (OsValidUnitName(session))
            return Run(OsSessionManagerProgram(),
                { QStringLiteral("terminate-session"), QStringLiteral("--"), session });
        return Run(OsSessionManagerProgram(),
            { QStringLiteral("terminate-user"), QStringLiteral("--"), QString::number(getuid()) });
    }
    QStringList arguments;
    // LogOff has already returned, so the default branch is reached only for Reboot.
    switch (Action) {
    case TOsShutdownAction::Halt:
        arguments << QStringLiteral("halt");
        break;
    case TOsShutdownAction::PowerOff:
        arguments << QStringLiteral("poweroff");
        break;
    default:
        arguments << QStringLiteral("reboot");
        break;
    }
    // With --force, systemctl skips the orderly stop of units.
    if (Force)
        arguments << QStringLiteral("--force");
    return Run(OsServiceManagerProgram(), arguments);
}
