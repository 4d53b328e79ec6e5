// Start parameters, the console and named mutexes of TqzConsoleTools.

#include "qzConsoleTools.h"

#include "foundation/qzStringsCore.h"
#include "foundation/qzToolsEvo2.h"
#include "infrastructure/environment/qzTevra.h"
#include "platform/os/Console.h"
#include "platform/os/FileLock.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Utf.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <climits>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

QString ParamKey(const QByteArray& Prefix, const QString& Name)
{
    // Builds the key a parameter's name part is compared with: the prefix as given plus the
    // upper-cased name, so "--" and "port" give "--PORT", which "--port=8080" matches once its own
    // name part is upper-cased.
    return AnsiToUnicode(Prefix) + UpperCaseW(Name);
}

// The values of the start parameters whose name before Separator is Key, in command-line order; a
// value starts one character after the separator's start.
QStringList StartParamValues(const QString& Key, const QString& Separator)
{
    QStringList values;
    const QStringList arguments = OsCommandLine();
    // Index 0 is the program itself, so the scan starts at the first real parameter.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& parameter = arguments[i];
        // Only the first separator splits, so with "=" the parameter "--path=a=b" yields "a=b"; a
        // parameter without the separator, such as "--verbose", never matches.
        const int at = parameter.indexOf(Separator);
        if (at >= 0 && UpperCaseW(parameter.left(at)) == Key)
            values.append(parameter.mid(at + 1));
    }
    return values;
}

// The value of Key in Section of an INI file, as the platform's profile reader finds it: section and
// key names ignore case, blanks around names and values are dropped, a value in matching quotes loses
// them, lines starting with ";" are comments.
std::optional<QString> IniValue(const QString& FileName, const QString& Section, const QString& Key)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString section = UpperCaseW(Section.trimmed());
    const QString key = UpperCaseW(Key.trimmed());
    bool inSection = false;
    QByteArray data = file.readAll();
    // A UTF-8 byte-order mark is dropped so the first line's section header or key still compares
    // equal.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    for (const QByteArray& raw : data.split('\n')) {
        // Splitting on '\n' leaves a '\r' on each line of a CRLF file; trimmed() removes it along
        // with the blanks.
        const QString line = Utf8ToUnicode(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const int end = line.indexOf(u']');
            // Every header line ends the current section unless it names the wanted one, so keys
            // are only taken from inside that section.
            inSection = end > 0 && UpperCaseW(line.mid(1, end - 1).trimmed()) == section;
            continue;
        }
        if (!inSection)
            continue;
        const int eq = line.indexOf(u'=');
        // Lines without "=" or starting with it are skipped; the first matching key wins, and
        // later duplicates, even in a repeated section, are never reached.
        if (eq <= 0 || UpperCaseW(line.left(eq).trimmed()) != key)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // Quotes are stripped only when both ends match: 'abc' gives abc, while "abc' stays as
        // written.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    // Reached when the file cannot be opened or the key is absent; callers then keep their
    // default.
    return std::nullopt;
}

// An integer as the profile reader takes it: decimal, or hexadecimal after "0x" or "$".
std::optional<Int64> IniInteger(const QString& Text)
{
    QString t = Text.trimmed();
    bool negative = false;
    // The sign is taken off first so it works with every base: "-$1F" gives -31 and "-0x10" gives
    // -16.
    if (t.startsWith(u'-')) {
        negative = true;
        t.remove(0, 1);
    }
    bool ok = false;
    Int64 value = 0;
    if (t.startsWith(QLatin1StringView("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&ok, 16);
    else if (t.startsWith(u'$'))
        value = t.mid(1).toLongLong(&ok, 16);
    else
        value = t.toLongLong(&ok, 10);
    // Empty digits ("0x" alone), stray characters and values beyond 64 bits all fail here.
    if (!ok)
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Start parameters

bool TqzConsoleTools::GetStartParams(const QString& Name, TStrings& Values, const QByteArray& Prefix)
{
    try {
        // Values is cleared first, so a missing parameter leaves it empty; the result is True even
        // when an exception stopped the filling part way.
        Values.Clear();
        for (const QString& value : StartParamValues(ParamKey(Prefix, Name), QStringLiteral("=")))
            Values.Add(value);
    } catch (...) {
    }
    return true;
}

bool TqzConsoleTools::GetStartParameters(const QString& Name, TStrings& Values, const QByteArray& Prefix)
{
    return GetStartParams(Name, Values, Prefix);
}

Variant TqzConsoleTools::GetStartParam(const QString& Name, const Variant& Default, const QByteArray& Prefix)
{
    try {
        // A repeated parameter yields its first value: "--port=1 --port=2" gives "1", as a string
        // whatever the type of Default.
        const QStringList values = StartParamValues(ParamKey(Prefix, Name), QStringLiteral("="));
        if (!values.isEmpty())
            return Variant(values.front());
    } catch (...) {
    }
    return Default;
}

Variant TqzConsoleTools::GetStartParameter(const QString& Name, const Variant& Default,
    const QByteArray& ParamPrefix, const QByteArray& ParamValueSeparator)
{
    // Cleared so that afterwards Message holds only an error from this call.
    Message.clear();
    Variant result = Default;
    try {
        const QString separator = AnsiToUnicode(ParamValueSeparator);
        // An empty separator skips the command line and goes straight to the INI file.
        if (!separator.isEmpty()) {
            const QStringList values = StartParamValues(ParamKey(ParamPrefix, Name), separator);
            if (!values.isEmpty())
                return Variant(values.front());
        }
        // The INI file is consulted only when the command line had no match, under section
        // "Parameters" and the bare name without prefix.
        if (!DefaultStartParamIni.isEmpty() && QFileInfo(DefaultStartParamIni).isFile()) {
            const std::optional<QString> text
                = IniValue(DefaultStartParamIni, QStringLiteral("Parameters"), Name);
            if (text) {
                // The text is converted to the type of Default, so callers choose the result type
                // by the default they pass.
                switch (VarType(Default)) {
                case varSmallint:
                case varInteger:
                case varByte:
                case varWord:
                case varLongWord: {
                    const std::optional<Int64> n = IniInteger(*text);
                    // Every small integer type comes back as int: "70000" gives 70000, while
                    // "5000000000" or "abc" falls back to Default.
                    result
                        = n && *n >= INT_MIN && *n <= INT_MAX ? Variant(int(*n)) : Variant(Default.ToInt32());
                    break;
                }
                case varInt64: {
                    const std::optional<Int64> n = IniInteger(*text);
                    result = Variant(static_cast<long long>(n ? *n : Default.ToInt64()));
                    break;
                }
                case varBoolean: {
                    const QString lower = LowerCaseW(*text);
                    // Numbers are tried first, so "2" is true and "0" false; then "true"/"false"
                    // in any case; anything else, such as "yes", gives Default.
                    const std::optional<Int64> n = IniInteger(*text);
                    if (n)
                        result = Variant(*n != 0);
                    else if (lower == QLatin1StringView("true") || lower == QLatin1StringView("false"))
                        result = Variant(lower == QLatin1StringView("true"));
                    else
                        result = Variant(Default.ToBool());
                    break;
                }
                default:
                    // Strings and every other type receive the INI text unchanged.
                    result = Variant(*text);
                    break;
                }
            }
        }
    } catch (const Exception& e) {
        // The exception's text is kept; the result is whatever had been assigned, Default if
        // nothing was.
        Message = e.Message();
    } catch (const std::exception& e) {
        Message = QString::fromLocal8Bit(e.what());
    }
    return result;
}

bool TqzConsoleTools::GetHelpStartParamState()
{
    const QStringList arguments = OsCommandLine();
    // Help is recognised only as the sole parameter; "/?" next to any other parameter gives False.
    if (arguments.size() != 2)
        return false;
    const QString& p = arguments[1];
    return p == QLatin1StringView("/?") || p == QLatin1StringView("-?") || p == QLatin1StringView("--?");
}

QString TqzConsoleTools::BuildParamString(const QStringList& Params, const QByteArray& Prefix)
{
    const QString prefix = AnsiToUnicode(Prefix);
    QString result;
    for (const QString& p : Params)
        result += u'"' + prefix + p + QStringLiteral("\" ");
    return result.trimmed();
}

QString TqzConsoleTools::ParamStrW(int Index)
{
    // Index 0 is the module path, cut to 4096 characters; indexes past the end or below zero give
    // an empty string.
    if (Index == 0)
        return TqzTools::GetModuleFileName().left(4096);
    // The system hands each parameter over whole: there is no command-line text to split.
    return Index > 0 ? OsCommandLine().value(Index) : QString();
}

// ---------------------------------------------------------------------------------------------------------
// Console

bool TqzConsoleTools::KeyPressed()
{
    return OsConsoleKeyPressed(STDIN_FILENO);
}

bool TqzConsoleTools::WaitForKeypressed(int WaitSeconds)
{
    const std::uint64_t start = GetTickCount64();
    // Polls every 500 ms; with WaitSeconds 2 the checks at 500, 1000, 1500 and 2000 ms pass and
    // the one at 2500 ms breaks, while 0 or less waits for a key without limit. The result is True
    // either way.
    while (!KeyPressed()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (WaitSeconds > 0 && GetTickCount64() - start > std::uint64_t(WaitSeconds) * 1000)
            break;
    }
    return true;
}

bool TqzConsoleTools::ClsConsole()
{
    try {
        return OsConsoleClear(STDOUT_FILENO);
    } catch (...) {
        return false;
    }
}

bool TqzConsoleTools::RegisterConsoleSettings()
{
    // Stored as the Windows console reads them; the terminal here takes none of them.
    const QString key
        = QStringLiteral("Console\\") + QString(TqzTools::GetModuleFileName()).replace(u'\\', u'_');
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        // An existing key is left as it is, so the values are written only the first time for each
        // program path.
        if (registry.KeyExists(key))
            return true;
        if (!registry.OpenKey(key, true))
            return false;
        registry.WriteString(QStringLiteral("FaceName"), QStringLiteral("Terminal"));
        registry.WriteInteger(QStringLiteral("FontFamily"), 48);
        registry.WriteInteger(QStringLiteral("FontSize"), 524294);
        registry.WriteInteger(QStringLiteral("FontWeight"), 700);
        registry.WriteInteger(QStringLiteral("HistoryNoDup"), 0);
        registry.WriteInteger(QStringLiteral("ScreenBufferSize"), 65536150);
        registry.WriteInteger(QStringLiteral("WindowSize"), 2621590);
        registry.CloseKey();
        return true;
    } catch (...) {
        return false;
    }
}

bool TqzConsoleTools::SetConsoleTitle()
{
    QString title = ServerName;
    // With ServerName "Srv" and InstanceId 3 the title is "Srv (instance id 3)"; an id of 0 or
    // less leaves the bare name.
    if (InstanceId > 0)
        title += QStringLiteral(" (instance id ") + QString::number(InstanceId) + u')';
    try {
        return OsConsoleSetTitle(StdOutputHandle, title);
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Named mutexes

QString TqzConsoleTools::MutexFolder()
{
    return TqzTevra::GetSysPath() + QStringLiteral("sys/lock/");
}

bool TqzConsoleTools::IsMutexActive(const QString& MutexName)
{
    try {
        // Any exception counts as the mutex not being held.
        return OsMutexExists(MutexFolder(), MutexName);
    } catch (...) {
        return false;
    }
}

bool TqzConsoleTools::WaitForMutex(const QString& MutexName, Cardinal Wait)
{
    try {
        const QString folder = MutexFolder();
        // A mutex nobody holds means no wait at all.
        if (!OsMutexExists(folder, MutexName))
            return true;
        // A time-out gives True as well; only a failing system call gives False.
        OsMutexWaitFree(folder, MutexName, Wait == 0xFFFFFFFFu ? -1 : int(std::min<Cardinal>(Wait, INT_MAX)));
        return true;
    } catch (...) {
        return false;
    }
}

bool TqzConsoleTools::RegisterMutex(const QString& MutexName)
{
    try {
        // The result of the creation is passed on; an exception gives False.
        return OsMutexCreate(MutexFolder(), MutexName);
    } catch (...) {
        return false;
    }
}

bool TqzConsoleTools::CloseMutex(const QString& MutexName)
{
    try {
        const QString folder = MutexFolder();
        // False when there is no lock file to release, True once it has been released.
        if (!OsMutexExists(folder, MutexName))
            return false;
        OsMutexRelease(folder, MutexName);
        return true;
    } catch (...) {
        return false;
    }
}
