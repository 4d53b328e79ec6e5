/*
 * Drives a terminal by writing escape sequences to a raw file descriptor, checking with isatty
 * first so that redirected output stays plain. OsConsoleKeyPressed briefly puts the terminal into
 * non-canonical, non-echoing mode, polls without waiting and then restores the saved settings. The
 * command line comes from /proc/self/cmdline unless a mutex-guarded override list has been set.
 */
#include "Console.h"
#include "platform/rtl/Utf.h"

#include <QFile>

#include <cerrno>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::mutex commandLineLock;
QStringList commandLineOverride;

QByteArray Escape(const char* Sequence)
{
    return QByteArray(Sequence);
}

} // namespace

bool OsConsoleIsTerminal(int Handle)
{
    return Handle >= 0 && ::isatty(Handle) == 1;
}

bool OsConsoleWrite(int Handle, const QByteArray& Text)
{
    if (Handle < 0)
        return false;
    const char* data = Text.constData();
    qsizetype left = Text.size();
    // write may take fewer bytes than asked, so the loop advances past what was written and
    // retries after an interrupted call; only a real error ends it early.
    while (left > 0) {
        const ssize_t n = ::write(Handle, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

bool OsConsoleClear(int Handle)
{
    // Erase the screen, then the scroll-back, then home the cursor.
    return OsConsoleIsTerminal(Handle) && OsConsoleWrite(Handle, Escape("\x1b[2J\x1b[3J\x1b[H"));
}

bool OsConsoleSetTitle(int Handle, const QString& Title)
{
    if (!OsConsoleIsTerminal(Handle))
        return false;
    QString clean;
    clean.reserve(Title.size());
    // Tab, ESC and BEL (below 0x20), DEL (0x7F) and the range 0x80 to 0x9F are all dropped.
    for (QChar c : Title)
        if (c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F))
            clean += c;
    return OsConsoleWrite(Handle, Escape("\x1b]0;") + clean.toUtf8() + '\a');
}

bool OsConsoleSetColors(int Handle, int Attributes)
{
    if (!OsConsoleIsTerminal(Handle))
        return false;
    // Console colour bits are blue 1, green 2, red 4; the terminal's numbers are red 1, green 2, blue 4.
    auto ansi = [](int Bits) { return ((Bits & 4) ? 1 : 0) | (Bits & 2) | ((Bits & 1) ? 4 : 0); };
    const int fore = Attributes & 0x0F;
    const int back = (Attributes >> 4) & 0x0F;
    // For example, Attributes 0x1E gives foreground 0xE (intensity, red and green), so ansi gives
    // 3 and the code is 93. The background is 1 (blue), so ansi gives 4 and the code is 44, which
    // yields ESC[93;44m.
    const QByteArray sequence = "\x1b[" + QByteArray::number(((fore & 8) ? 90 : 30) + ansi(fore)) + ';'
        + QByteArray::number(((back & 8) ? 100 : 40) + ansi(back)) + 'm';
    return OsConsoleWrite(Handle, sequence);
}

bool OsConsoleResetColors(int Handle)
{
    return OsConsoleIsTerminal(Handle) && OsConsoleWrite(Handle, Escape("\x1b[0m"));
}

bool OsConsoleKeyPressed(int Handle)
{
    if (Handle < 0)
        return false;
    termios saved {};
    const bool terminal = ::tcgetattr(Handle, &saved) == 0;
    // A program in the background of its terminal gets no keys; touching the terminal would stop it.
    // (Only the controlling terminal names a foreground group; another terminal answers -1.)
    const pid_t foreground = terminal ? ::tcgetpgrp(Handle) : -1;
    if (foreground > 0 && foreground != ::getpgrp())
        return false;
    if (terminal) {
        termios raw = saved;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
        // With VMIN and VTIME at 0, read returns at once with whatever is available, even nothing.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(Handle, TCSANOW, &raw);
    }
    bool pressed = false;
    pollfd wait { Handle, POLLIN, 0 };
    if (::poll(&wait, 1, 0) == 1 && (wait.revents & POLLIN)) {
        // One key may arrive as several bytes (an escape sequence); they are taken together.
        char buffer[32];
        ssize_t n;
        do
            n = ::read(Handle, buffer, sizeof buffer);
        while (n < 0 && errno == EINTR);
        pressed = n > 0;
    }
    // The saved settings are restored after the change on every path, including when nothing was
    // read.
    if (terminal)
        ::tcsetattr(Handle, TCSANOW, &saved);
    return pressed;
}

QStringList OsCommandLine()
{
    {
        std::lock_guard lock(commandLineLock);
        if (!commandLineOverride.isEmpty())
            return commandLineOverride;
    }
    QFile file(QStringLiteral("/proc/self/cmdline"));
    QStringList arguments;
    if (!file.open(QIODevice::ReadOnly))
        return arguments;
    QByteArray data = file.readAll();
    // The file ends each argument with a NUL; dropping the final one keeps split from adding an
    // empty last argument, so "prog\0-v\0" gives prog and -v.
    if (data.endsWith('\0'))
        data.chop(1);
    for (const QByteArray& part : data.split('\0'))
        arguments << Utf8ToUnicode(part);
    return arguments;
}

void OsSetCommandLine(const QStringList& Arguments)
{
    std::lock_guard lock(commandLineLock);
    commandLineOverride = Arguments;
}
