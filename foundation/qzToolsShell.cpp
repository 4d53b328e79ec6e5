#include "foundation/qzToolsShell.h"

#include "foundation/qzStringsCore.h"
#include "platform/os/Shell.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

namespace {

// Removes every character up to U+0020 at both ends.
QString TrimBlanks(const QString& S)
{
    qsizetype first = 0;
    qsizetype last = S.size();
    while (first < last && S[first].unicode() <= 0x20)
        ++first;
    while (last > first && S[last - 1].unicode() <= 0x20)
        --last;
    return S.mid(first, last - first);
}

} // namespace

bool TqzToolsShell::ShowMessage(const Variant& MessageText)
{
    ::ShowMessage(VarToStr(MessageText));
    return true;
}

bool TqzToolsShell::ShellExecute(const QString& ShellCommand, unsigned short ShowCmd, bool IsUrl)
{
    Q_UNUSED(ShowCmd);
    QString command = TrimBlanks(ShellCommand);
    if (command.isEmpty())
        return false;
    if (IsUrl) {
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
