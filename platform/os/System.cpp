/*
 * Reads facts about the host, the current user, the running process and the locale from system
 * calls, the password database, /proc and ICU, and returns an empty string or zero when a source
 * fails. The user lookups share CurrentUser, which fills a caller-owned buffer, so the passwd
 * strings stay valid only while that buffer lives. Special folders map the Windows shell's folder
 * numbers onto Qt's standard locations or fixed paths. The user locale is ICU's default unless
 * OsSetUserLocale stored an override under a mutex, and OsLocaleInfo derives all its answers from
 * that name.
 */
#include "System.h"
#include "platform/rtl/Utf.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

#include <netdb.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The QString copies the UTF-16 units of the ICU buffer without any conversion, so the
// UnicodeString may be destroyed afterwards.
QString FromIcu(const icu::UnicodeString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

std::mutex localeLock;
QString localeOverride;

// getpwuid_r needs a buffer for the entry's strings; sysconf may give -1 when it has no hint, in
// which case 16384 bytes are used. Returns null on an error or when the effective user has no
// entry; the result points into entry and buffer.
const passwd* CurrentUser(std::vector<char>& buffer, passwd& entry)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(size > 0 ? size_t(size) : 16384);
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0)
        return nullptr;
    return result;
}

QString HomeFolder()
{
    std::vector<char> buffer;
    passwd entry {};
    // The password database is preferred; QDir::homePath, which reads HOME, is only the fallback.
    if (const passwd* user = CurrentUser(buffer, entry); user && user->pw_dir)
        return Utf8ToUnicode(user->pw_dir);
    return QDir::homePath();
}

QString Writable(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

} // namespace

QString OsHostName()
{
    char name[256] = {};
    // One byte is held back so that the zero-filled array stays terminated even when gethostname
    // truncates a long name.
    if (gethostname(name, sizeof name - 1) != 0)
        return QString();
    QString host = Utf8ToUnicode(name);
    // Cuts at the first dot: "node.lan" gives "node"; a name without a dot is kept whole.
    return host.left(host.indexOf(u'.') < 0 ? host.size() : host.indexOf(u'.'));
}

QString OsFullyQualifiedHostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return QString();
    addrinfo hints {};
    // AI_CANONNAME asks the resolver for the canonical name in the first result; when the lookup
    // fails or gives none, the plain host name stands.
    hints.ai_flags = AI_CANONNAME;
    addrinfo* info = nullptr;
    QString result = Utf8ToUnicode(name);
    if (getaddrinfo(name, nullptr, &hints, &info) == 0 && info) {
        if (info->ai_canonname && *info->ai_canonname)
            result = Utf8ToUnicode(info->ai_canonname);
        freeaddrinfo(info);
    }
    return result;
}

QString OsDnsDomainName()
{
    const QString full = OsFullyQualifiedHostName();
    const qsizetype dot = full.indexOf(u'.');
    // Everything after the first dot of the canonical name: "node.lan.local" gives "lan.local"; a
    // name without a dot gives "".
    return dot < 0 ? QString() : full.mid(dot + 1);
}

QString OsUserName()
{
    std::vector<char> buffer;
    passwd entry {};
    const passwd* user = CurrentUser(buffer, entry);
    return user && user->pw_name ? Utf8ToUnicode(user->pw_name) : QString();
}

QString OsUserDisplayName()
{
    std::vector<char> buffer;
    passwd entry {};
    const passwd* user = CurrentUser(buffer, entry);
    if (!user || !user->pw_gecos)
        return QString();
    const QString gecos = Utf8ToUnicode(user->pw_gecos);
    // The GECOS field holds comma-separated parts with the full name first; "Build User,Room 4,,"
    // gives "Build User".
    return gecos.section(u',', 0, 0).trimmed();
}

QString OsEnvironmentValue(const QString& Name, bool* Found)
{
    return Utf8ToUnicode(OsEnvironmentBytes(Name, Found));
}

QByteArray OsEnvironmentBytes(const QString& Name, bool* Found)
{
    // An empty name is not looked up; the name reaches getenv in the local 8-bit encoding, and the
    // value's bytes come back unchanged.
    const char* value = Name.isEmpty() ? nullptr : std::getenv(Name.toLocal8Bit().constData());
    if (Found)
        *Found = value != nullptr;
    return value ? QByteArray(value) : QByteArray();
}

QString OsModuleFileName()
{
    // canonicalFilePath resolves the /proc/self/exe link to the program's real path, or gives ""
    // when it cannot be resolved.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString OsMachine()
{
    utsname info {};
    return uname(&info) == 0 ? QString::fromLatin1(info.machine) : QString();
}

bool OsIs64BitMachine()
{
    const QString machine = OsMachine();
    // Any machine name containing "64" counts ("x86_64", "aarch64", "ppc64le"); s390x is the one
    // listed 64-bit name without it.
    return machine.contains(QLatin1String("64")) || machine == QLatin1String("s390x");
}

int OsProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // A failing sysconf yields 1, so the result is at least 1.
    return count > 0 ? int(count) : 1;
}

std::uint64_t OsProcessMemory(std::int64_t ProcessId)
{
    const std::string file
        = ProcessId == 0 ? "/proc/self/statm" : "/proc/" + std::to_string(ProcessId) + "/statm";
    std::ifstream in(file);
    std::uint64_t size = 0, resident = 0;
    if (!(in >> size >> resident))
        return 0;
    return resident * std::uint64_t(sysconf(_SC_PAGESIZE));
}

bool OsRemoteSession()
{
    // A variable that is set but empty does not count.
    for (const char* name : { "SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY", "XRDP_SESSION" })
        if (const char* v = std::getenv(name); v && *v)
            return true;
    return false;
}

int OsLastError()
{
    return errno;
}

QString OsErrorMessage(int Code)
{
    char buffer[512] = {};
    // The GNU variant may return a static text instead of filling the buffer.
    const char* text = strerror_r(Code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text ? text : buffer).trimmed();
}

QString OsSpecialFolder(int Csidl)
{
    const QString home = HomeFolder();
    // Unlisted numbers and the Windows-only folders give ""; the writable locations Qt reports may
    // name folders that do not exist yet.
    switch (Csidl) {
    case 0x00: // desktop
    case 0x10: // desktop folder
        return Writable(QStandardPaths::DesktopLocation);
    case 0x02: // programs of the start menu
        return Writable(QStandardPaths::ApplicationsLocation);
    case 0x05: // documents
        return Writable(QStandardPaths::DocumentsLocation);
    case 0x07: // start-up programs
        return Writable(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    case 0x0D: // music
        return Writable(QStandardPaths::MusicLocation);
    case 0x0E: // videos
        return Writable(QStandardPaths::MoviesLocation);
    case 0x14: // fonts
        return Writable(QStandardPaths::GenericDataLocation) + QStringLiteral("/fonts");
    case 0x15: // templates
        // Built from the password database's home rather than from a Qt standard location.
        return home + QStringLiteral("/Templates");
    case 0x17: // programs of all users
        return QStringLiteral("/usr/share/applications");
    case 0x1A: // roaming application data
        return Writable(QStandardPaths::GenericConfigLocation);
    case 0x1C: // local application data
        return Writable(QStandardPaths::GenericDataLocation);
    case 0x20: // internet cache
        return Writable(QStandardPaths::GenericCacheLocation);
    case 0x23: // application data of all users
        return QStringLiteral("/var/lib");
    case 0x26: // programs
        return QStringLiteral("/opt");
    case 0x27: // pictures
        return Writable(QStandardPaths::PicturesLocation);
    case 0x28: // the user's profile
        return home;
    case 0x2B: // common program files
        return QStringLiteral("/usr/lib");
    case 0x2F: // administrative tools of all users
    case 0x24: // the Windows folder
    case 0x25: // the system folder
    case 0x29: // the 32-bit system folder
    default:
        return QString();
    }
}

QString OsUserLocale()
{
    {
        // The lock is held only while the override is read; ICU's default is read outside it.
        std::lock_guard guard(localeLock);
        if (!localeOverride.isEmpty())
            return localeOverride;
    }
    return QString::fromLatin1(uloc_getDefault());
}

void OsSetUserLocale(const QString& LocaleName)
{
    std::lock_guard guard(localeLock);
    localeOverride = LocaleName;
}

QString OsLocaleInfo(unsigned LocaleType)
{
    const QByteArray name = OsUserLocale().toLatin1();
    const icu::Locale locale(name.constData());
    const icu::Locale english("en");
    icu::UnicodeString text;
    // Only the low 16 bits choose the kind, so flag bits set above them are ignored.
    switch (LocaleType & 0xFFFF) {
    case 0x0001: { // LOCALE_ILANGUAGE
        // The LCID is written as four uppercase hex digits, so 1031 becomes "0407"; ICU returns 0
        // for a locale without one, which gives "".
        const uint32_t lcid = locale.getLCID();
        return lcid == 0 ? QString() : QStringLiteral("%1").arg(lcid, 4, 16, QChar(u'0')).toUpper();
    }
    case 0x0002: // LOCALE_SLANGUAGE
        return FromIcu(locale.getDisplayName(locale, text));
    case 0x1001: // LOCALE_SENGLANGUAGE
        return FromIcu(locale.getDisplayLanguage(english, text));
    case 0x0004: // LOCALE_SNATIVELANGNAME
        return FromIcu(locale.getDisplayLanguage(locale, text));
    case 0x0006: // LOCALE_SCOUNTRY
        return FromIcu(locale.getDisplayCountry(locale, text));
    case 0x1002: // LOCALE_SENGCOUNTRY
        return FromIcu(locale.getDisplayCountry(english, text));
    case 0x0008: // LOCALE_SNATIVECTRYNAME
        return FromIcu(locale.getDisplayCountry(locale, text));
    case 0x0003: // LOCALE_SABBREVLANGNAME, without the Windows sub-language letter
        // ICU's three-letter language code in upper case, so "deu" becomes "DEU".
        return QString::fromLatin1(locale.getISO3Language()).toUpper();
    case 0x0059: // LOCALE_SISO639LANGNAME
        return QString::fromLatin1(locale.getLanguage());
    case 0x005A: // LOCALE_SISO3166CTRYNAME
        return QString::fromLatin1(locale.getCountry());
    case 0x0067: // LOCALE_SISO639LANGNAME2
        return QString::fromLatin1(locale.getISO3Language());
    case 0x0068: // LOCALE_SISO3166CTRYNAME2
    case 0x0007: // LOCALE_SABBREVCTRYNAME
        return QString::fromLatin1(locale.getISO3Country()).toUpper();
    case 0x005C: // LOCALE_SNAME
        // The locale name with underscores turned into hyphens: "de_DE" gives "de-DE".
        return QString::fromLatin1(name).replace(u'_', u'-');
    default:
        return QString();
    }
}
