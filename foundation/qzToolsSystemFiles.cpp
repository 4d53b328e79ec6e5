/*
 * Static helpers over system text files, the registry, the clipboard and short strings. The
 * services and hosts functions read the whole file with ReadWhole, cut it with SplitLines and
 * decode each line with LineText. The two setters build the new bytes in memory and hand them to
 * ReplaceContent, keeping the file's CRLF or LF line ends. CreateLinkFile builds a desktop entry
 * from ExecArgument and DesktopValue and writes it through the same replacing-file type.
 * ConfigItems parses configuration strings for both lookup functions, and GeneratePassword draws
 * every character through RandomBelow.
 */
#include "qzToolsSystemFiles.h"

#include "foundation/qzFilesNative.h"
#include "foundation/qzStringsCore.h"
#include "platform/os/Process.h"
#include "platform/os/System.h"
#include "platform/os/SystemFiles.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/CaseMap.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Utf.h"
#include "platform/vcl/Clipbrd.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

bool HasLineBreakOrNul(const QString& s)
{
    // The setters and CreateLinkFile refuse values holding these characters, since each would end
    // or split the line being written.
    return s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar(0));
}

QByteArray ReadWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    return file.readAll();
}

// The file's lines without their line ends; a last line without line end counts too.
QList<QByteArray> SplitLines(const QByteArray& data)
{
    QList<QByteArray> lines = data.split('\n');
    // Dropping the empty piece after a final "\n" keeps a file that ends in a line end from
    // gaining an empty last line: "a\r\nb\r\n" gives "a" and "b".
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

// The text of line Index of a file: the first line begins the file, whose byte-order mark it drops;
// a later line keeps a leading U+FEFF.
QString LineText(const QList<QByteArray>& Lines, qsizetype Index)
{
    return Index == 0 ? QString::fromUtf8(Lines[0]) : Utf8ToUnicode(Lines[Index]);
}

// A line's fields: blanks and tabs both separate.
QStringList Fields(const QString& line)
{
    QString text = line;
    text.replace(u'\t', u' ');
    return text.split(u' ', Qt::SkipEmptyParts);
}

// Replaces the file's content: through a temporary file and a rename, or, where the file cannot
// be renamed over (a bind-mounted hosts file) or its folder takes no new file, in place.
bool ReplaceContent(const QString& path, const QByteArray& bytes)
{
    {
        // A failed write here is final. Only EBUSY from Commit, or EACCES, EROFS or EPERM when
        // opening, sends the bytes on to the in-place path. The block ends the replacing file's
        // lifetime before the target is opened again.
        qzFilesNative::TReplacingFile replacing(path);
        if (replacing.IsOpen()) {
            if (!qzFilesNative::WriteAll(replacing.Fd(), bytes.constData(), bytes.size()))
                return false;
            if (replacing.Commit())
                return true;
            if (errno != EBUSY)
                return false;
        } else if (errno != EACCES && errno != EROFS && errno != EPERM) {
            return false;
        }
    }
    // The in-place path truncates and rewrites the existing file itself. Without O_CREAT, a
    // missing file gives False here.
    const int fd = ::open(qzFilesNative::Encode(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = qzFilesNative::WriteAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    // close runs even after a failed write or fsync, and both must succeed for True.
    return ::close(fd) == 0 && ok;
}

QString PadRight(const QString& s, int width)
{
    // Longer strings are kept whole, not cut: a 20-character name stays 20 characters and pushes
    // the following columns to the right.
    return s.size() >= width ? s : s + QString(width - s.size(), u' ');
}

// A string value of a desktop entry: backslash and the control characters escaped.
QString DesktopValue(const QString& s)
{
    QString out;
    // Only backslash and tab are escaped; line breaks never reach this point because
    // CreateLinkFile refuses them first.
    for (const QChar c : s) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

// One argument of an Exec line: quoted where it holds a reserved character, with "%" doubled.
QString ExecArgument(const QString& arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=");
    // An empty argument is quoted, so it is written as a pair of quotes instead of vanishing.
    bool quote = arg.isEmpty();
    for (const QChar c : arg)
        quote = quote || reserved.contains(c);
    QString out;
    if (quote)
        out += u'"';
    for (const QChar c : arg) {
        // Inside quotes, these four characters get a backslash. "%" is doubled whether quoted or
        // not, so it is never read as a field code: my file%.txt becomes "my file%%.txt".
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += u'\\';
        if (c == u'%')
            out += u'%';
        out += c;
    }
    if (quote)
        out += u'"';
    return out;
}

// An unbiased draw from 0 .. Count-1 out of the system's random source.
unsigned RandomBelow(unsigned count)
{
    // limit is the largest multiple of count not above 256, and bytes at or above it are drawn
    // again so each result keeps the same share. For count 10, limit is 250, bytes 250..255 are
    // redrawn and each digit owns 25 byte values; for count 4, limit is 256 and nothing is
    // redrawn. count must be 1..256.
    const unsigned limit = 256u - 256u % count;
    for (;;) {
        unsigned char byte = 0;
        // A failed read draws again instead of returning.
        if (getrandom(&byte, 1, 0) != 1)
            continue;
        if (byte < limit)
            return byte % count;
    }
}

// The items of a configuration string, each as name and value.
QList<std::pair<QString, QString>> ConfigItems(const QString& configString)
{
    QString text = configString;
    // A final ";" is added so the last item is closed like the others: "A=1;B" is read as "A=1;B;"
    // and gives ("A","1") and ("","B").
    if (!text.endsWith(u';'))
        text += u';';
    QList<std::pair<QString, QString>> items;
    qsizetype start = 0;
    for (qsizetype end = text.indexOf(u';'); end >= 0; end = text.indexOf(u';', start)) {
        // Only the whole item is trimmed, so blanks next to "=" stay: "A = 1" gives name "A " and
        // value " 1". An item without "=" gets an empty name and its whole text as value; ";;"
        // yields an empty pair.
        const QString item = text.mid(start, end - start).trimmed();
        start = end + 1;
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            items.append({ QString(), item });
        else
            items.append({ item.left(eq), item.mid(eq + 1) });
    }
    return items;
}

} // namespace

int TqzToolsSystemFiles::GetServicesPort(const QString& Typ)
{
    // Only the first blank-separated token of each line is compared, without ASCII case, and the
    // first matching line decides.
    const QString wanted = AsciiUpperCase(Typ);
    const QList<QByteArray> lines = SplitLines(ReadWhole(OsServicesFile()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = LineText(lines, i);
        line.replace(u'\t', u' ');
        line = line.trimmed();
        const qsizetype blank = line.indexOf(u' ');
        if (AsciiUpperCase(blank < 0 ? line : line.left(blank)) != wanted)
            continue;
        // For Typ "HTTP", the line "http  80/tcp  www" gives rest "80/tcp  www" and port "80". A
        // "%" in the port is dropped before parsing, and text that is not a number gives -1.
        QString rest = line.mid(Typ.size()).trimmed();
        const qsizetype slash = rest.indexOf(u'/');
        QString port = (slash < 0 ? rest : rest.left(slash)).trimmed();
        port.remove(u'%');
        if (port.isEmpty())
            return 0;
        bool ok = false;
        const int value = port.toInt(&ok);
        return ok ? value : -1;
    }
    return -1;
}

bool TqzToolsSystemFiles::SetServiceSettings(
    const QString& Name, const QString& Port, const QString& ConnectionType, const QString& Comment)
{
    try {
        // An entry may not carry a second line into the file.
        if (HasLineBreakOrNul(Name) || HasLineBreakOrNul(Port) || HasLineBreakOrNul(ConnectionType)
            || HasLineBreakOrNul(Comment))
            return false;
        const QString path = OsServicesFile();
        const QByteArray data = ReadWhole(path);
        QList<QByteArray> lines = SplitLines(data);
        // Name "app", Port "5000", ConnectionType "tcp" and Comment "x" give "app" padded to 18
        // characters, then "5000/", then "tcp" padded to 27, then "#x".
        const QByteArray newLine
            = (PadRight(Name, 18) + Port + u'/' + PadRight(ConnectionType, 27) + u'#' + Comment).toUtf8();
        const QString wanted = UpperCaseW(Name);
        bool replaced = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            // Tabs separate as blanks do, so tab-separated lines are found too.
            QString line = LineText(lines, i);
            line.replace(u'\t', u' ');
            const qsizetype blank = line.indexOf(u' ');
            // Only the first line whose upper-cased first token equals Name is replaced; later
            // lines for the same name stay.
            if (UpperCaseW(blank < 0 ? line : line.left(blank)).trimmed() == wanted) {
                lines[i] = newLine;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            lines.append(newLine);
        // Any CRLF in the file makes every line, the new one included, end in CRLF; otherwise LF
        // is used. The joined text always ends with a line end.
        const QByteArray eol = data.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
        return ReplaceContent(path, lines.join(eol) + eol);
    } catch (...) {
        return false;
    }
}

bool TqzToolsSystemFiles::GetHostSettings(const QString& Host, QString& Address)
{
    // An empty or all-blank Host never matches any line.
    const QString wanted = UpperCaseW(Host.trimmed());
    const QList<QByteArray> lines = SplitLines(ReadWhole(OsHostsFile()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = LineText(lines, i);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype comment = line.indexOf(u'#');
        if (comment >= 0)
            line.truncate(comment);
        // A whole host name must match: "db" is not "db-backup".
        const QStringList fields = Fields(line);
        for (qsizetype i = 1; i < fields.size(); ++i)
            if (!wanted.isEmpty() && UpperCaseW(fields.at(i)) == wanted) {
                Address = fields.at(0);
                return true;
            }
    }
    return false;
}

bool TqzToolsSystemFiles::SetHostSettings(const QString& Address, const QString& Host)
{
    try {
        if (HasLineBreakOrNul(Address) || HasLineBreakOrNul(Host))
            return false;
        const QString path = OsHostsFile();
        QByteArray data = ReadWhole(path);
        // A last line without its line end would otherwise take in the new entry.
        if (!data.isEmpty() && !data.endsWith('\n'))
            data += data.contains("\r\n") ? "\r\n" : "\n";
        // The entry is appended whether or not Host is already listed, and GetHostSettings answers
        // with the first match, so an older line for the same name still wins. Two blanks separate
        // address and name, and the line end follows the file's CRLF or LF style.
        data += (Address + QStringLiteral("  ") + Host).toUtf8() + (data.contains("\r\n") ? "\r\n" : "\n");
        return ReplaceContent(path, data);
    } catch (...) {
        return false;
    }
}

bool TqzToolsSystemFiles::RegisterFileType(const QString& ExeFile, const QString& FileType,
    const QString& Extension, const QString& IconFile, int IconId, bool EnableNewFile)
{
    try {
        // Each key path starts with a backslash, so it is opened from HKEY_CLASSES_ROOT and
        // created when missing. A failing OpenKey returns False and leaves the keys written so far
        // in place.
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        // Extension "abc" gives the type key "abc_file", which becomes the default value of
        // ".abc"; with EnableNewFile, the shellnew key names "unnamed.abc" and gets an empty
        // NullFile.
        const QString typeKey = Extension + QStringLiteral("_file");
        if (!reg.OpenKey(QStringLiteral("\\.") + Extension, true))
            return false;
        reg.WriteString(QString(), typeKey);
        if (EnableNewFile) {
            if (!reg.OpenKey(QStringLiteral("\\.") + Extension + QStringLiteral("\\shellnew"), true))
                return false;
            reg.WriteString(QStringLiteral("FileName"), QStringLiteral("unnamed.") + Extension);
            reg.WriteString(QStringLiteral("NullFile"), QString());
        }
        if (!reg.OpenKey(u'\\' + typeKey, true))
            return false;
        reg.WriteString(QString(), FileType);
        if (!reg.OpenKey(u'\\' + typeKey + QStringLiteral("\\DefaultIcon"), true))
            return false;
        // IconId -1 writes the bare file, "app.ico"; IconId 2 gives "app.ico,2".
        reg.WriteString(QString(), IconId == -1 ? IconFile : IconFile + u',' + QString::number(IconId));
        if (!reg.OpenKey(u'\\' + typeKey + QStringLiteral("\\shell\\open\\command"), true))
            return false;
        // The quoted program is followed directly by the quoted "%1": ExeFile C:\p.exe gives
        // "C:\p.exe""%1".
        reg.WriteString(QString(), u'"' + ExeFile + QStringLiteral("\"\"%1\""));
        reg.CloseKey();
        return true;
    } catch (...) {
        return false;
    }
}

bool TqzToolsSystemFiles::CreateLinkFile(const QString& FileName, const QString& Parameter,
    const QString& Description, const QString& LinkFile, const QString& IconFile, int IconId)
{
    (void)IconId; // a desktop entry names its icon by file or theme name only
    // Every text value is checked before anything is written, so a refused call leaves no file.
    for (const QString* value : { &FileName, &Parameter, &Description, &LinkFile, &IconFile })
        if (HasLineBreakOrNul(*value))
            return false;
    if (FileName.isEmpty() || LinkFile.isEmpty())
        return false;
    QString target = LinkFile;
    if (target.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
        target = target.chopped(4) + QStringLiteral(".desktop");

    const QFileInfo program(FileName);
    // A relative FileName is written as given. An absolute one is normalised by QFileInfo, and
    // only in that case is a Path line with its folder added.
    QString exec = ExecArgument(program.isRelative() ? FileName : program.absoluteFilePath());
    // Parameter is split into separate arguments, and each is escaped on its own.
    for (const QString& arg : OsSplitCommandLine(Parameter))
        exec += u' ' + ExecArgument(arg);
    QString name = Description;
    // Without a description, the name comes from the target: "C:/x/My App.lnk" becomes "C:/x/My
    // App.desktop" and the name "My App".
    if (name.isEmpty())
        name = QFileInfo(target).completeBaseName();

    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + DesktopValue(name) + u'\n';
    if (!Description.isEmpty())
        text += QStringLiteral("Comment=") + DesktopValue(Description) + u'\n';
    // Exec is escaped twice, once by ExecArgument for the command line and once by DesktopValue
    // for the file: the argument a\b becomes "a\\b" and then "a\\\\b" in the entry.
    text += QStringLiteral("Exec=") + DesktopValue(exec) + u'\n';
    if (!program.isRelative())
        text += QStringLiteral("Path=") + DesktopValue(program.absolutePath()) + u'\n';
    if (!IconFile.isEmpty())
        text += QStringLiteral("Icon=") + DesktopValue(IconFile) + u'\n';
    text += QStringLiteral("Terminal=false\n");

    // The exact file is replaced; a name with wildcards never touches other files.
    qzFilesNative::TReplacingFile file(target);
    const QByteArray bytes = text.toUtf8();
    // True only when the replacing file opened, the whole text was written and Commit succeeded.
    return file.IsOpen() && qzFilesNative::WriteAll(file.Fd(), bytes.constData(), bytes.size())
        && file.Commit();
}

bool TqzToolsSystemFiles::InstallINF(const QString& PathName, std::intptr_t hParent)
{
    (void)PathName;
    (void)hParent;
    // Nothing is installed; both arguments are ignored.
    return false;
}

QByteArray TqzToolsSystemFiles::HtmlClipboardText(const QString& Html)
{
    const QByteArray html = Html.toUtf8();
    // The header built below is exactly 81 bytes: its five labelled parts take 13, 14, 12, 22 and
    // 12 bytes, followed by six digits and a CRLF. 81 is also the StartFragment offset.
    const qsizetype headerSize = 81;
    // The end offset counts the trailing CRLF: 100 bytes of UTF-8 HTML give 81 + 100 + 2 = 183,
    // written as "000183".
    const qsizetype total = headerSize + html.size() + 2;
    // Six digits hold the offsets only below 1,000,000 bytes.
    if (total >= 1000000)
        return QByteArray();
    QByteArray text = "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:000081\r\nEndFragment:"
        + QByteArray::number(total).rightJustified(6, '0') + "\r\n";
    text += html + "\r\n";
    // The terminating zero comes after the counted bytes and is not part of EndFragment.
    text += '\0';
    return text;
}

bool TqzToolsSystemFiles::CopyHTMLToClipBoard(const QString& PlainStr, const QString& HtmlStr)
{
    const QByteArray htmlFormat = HtmlClipboardText(HtmlStr);
    // Checking first leaves the clipboard untouched when the HTML is too long.
    if (htmlFormat.isEmpty())
        return false;
    Clipboard()->SetAsTextAndFormats(PlainStr,
        { { QStringLiteral("text/html"), HtmlStr.toUtf8() },
            { QStringLiteral("application/x-qt-windows-mime;value=\"HTML Format\""), htmlFormat } });
    return true;
}

QByteArray TqzToolsSystemFiles::GeneratePassword(int PWLen, bool HighSec)
{
    static const char special[] = "!%#$+?*";
    QByteArray result;
    for (int i = 0; i < PWLen; ++i) {
        // The kind is drawn first and the character second, so single characters are not equally
        // likely: without HighSec, a given digit has a 1/30 chance and a given letter 1/78. A
        // PWLen of zero or less gives an empty result.
        switch (RandomBelow(HighSec ? 4 : 3)) {
        case 0:
            result += char('0' + RandomBelow(10));
            break;
        case 1:
            result += char('A' + RandomBelow(26));
            break;
        case 2:
            result += char('a' + RandomBelow(26));
            break;
        default:
            // RandomBelow(7) covers exactly the seven characters, never the string's terminating
            // zero.
            result += special[RandomBelow(7)];
            break;
        }
    }
    return result;
}

bool TqzToolsSystemFiles::qdl(const Variant& Data, const QString& OtherLogFile)
{
    try {
        QString file = OtherLogFile;
        if (file.isEmpty())
            file = QFileInfo(OsModuleFileName()).absolutePath() + QStringLiteral("/qdl.log");
        const QString line = u'[' + FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss-zzz"), Now())
            + QStringLiteral("] ") + VarToStr(Data) + u'\n';
        QFile out(file);
        // Each call opens the file for appending and closes it on return. A failed open or a short
        // write gives False.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray bytes = line.toUtf8();
        return out.write(bytes) == bytes.size() && out.flush();
    } catch (...) {
        return false;
    }
}

QString TqzToolsSystemFiles::GetConfigStringParameter(
    const QString& ConfigString, const QString& Parameter, const QString& Default)
{
    const QString wanted = AsciiUpperCase(Parameter);
    // The first item whose name matches without ASCII case wins, and a name that is absent gives
    // Default. An empty Parameter matches items without "=".
    for (const auto& [name, value] : ConfigItems(ConfigString))
        if (AsciiUpperCase(name) == wanted)
            return value;
    return Default;
}

bool TqzToolsSystemFiles::GetConfigStringParameters(
    const QString& ConfigString, const QString& Parameter, TStrings& Values)
{
    const QString wanted = AsciiUpperCase(Parameter);
    for (const auto& [name, value] : ConfigItems(ConfigString))
        if (Parameter.isEmpty() || AsciiUpperCase(name) == wanted)
            Values.Add(value);
    return true;
}

bool TqzToolsSystemFiles::GetConfigStringParameters(
    const QString& ConfigString, const QString& Parameter, std::unique_ptr<TStringList>& Values)
{
    if (!Values)
        Values = std::make_unique<TStringList>();
    return GetConfigStringParameters(ConfigString, Parameter, *Values);
}

QString TqzToolsSystemFiles::GetResource(const QString& Name, const QString& DType)
{
    // When DType is already lower case, both candidates are the same path and it is tried twice.
    const QString candidates[] = { QStringLiteral(":/") + DType + u'/' + Name,
        QStringLiteral(":/") + DType.toLower() + u'/' + Name };
    for (const QString& path : candidates) {
        QFile file(path);
        // An empty DType or Name opens nothing, so the call always ends in EResNotFound.
        if (!DType.isEmpty() && !Name.isEmpty() && file.open(QIODevice::ReadOnly))
            return AnsiToUnicode(file.readAll());
    }
    throw EResNotFound(QStringLiteral("Resource %1 not found").arg(Name));
}
