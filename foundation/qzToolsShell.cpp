/*
 * Wraps the platform's message box and desktop opener. ShowMessage turns any Variant into text
 * first, and ShellExecute trims the command and, for URLs, checks the scheme before ShellOpen gets
 * it.
 */
#include "foundation/qzToolsShell.h"

#include "foundation/qzStringsCore.h"
#include "platform/os/Shell.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

bool TqzToolsShell::ShowMessage(const Variant& MessageText)
{
    ::ShowMessage(VarToStr(MessageText));
    return true;
}

bool TqzToolsShell::ShellExecute(const QString& ShellCommand, unsigned short ShowCmd, bool IsUrl)
{
    Q_UNUSED(ShowCmd);
    QString command = Trim(ShellCommand);
    if (command.isEmpty())
        return false;
    if (IsUrl) {
        // Only the part before the first blank is opened, so extra words never reach the opener.
        const qsizetype blank = command.indexOf(u' ');
        if (blank >= 0)
            command.truncate(blank);
        // Only web addresses: "http://" somewhere inside would let file: or other schemes through.
        const QString lower = LowerCaseW(command);
        if (!lower.startsWith(QStringLiteral("http://")) && !lower.startsWith(QStringLiteral("https://")))
            throw Exception(QStringLiteral("invalid url"));
    }
    return ShellOpen(command);
}
