/*
 * Parses, rebuilds, masks and stores OLE DB style connection strings. SplitConnectionString reads
 * text into pairs as written, keeping each pair's source text, key text and quote character.
 * TOleDbConnectionString keeps one value per case-insensitive key and writes the pairs back with
 * quoting. Secrets are the values of keys named like a password; they are also searched for inside
 * values that are themselves connection strings, up to a fixed depth, and the masking functions
 * hide them. Data link files hold the string on their first line that is not a comment or section
 * header, and ResolveDataLink merges such a file with the given pairs.
 */
#include "platform/ado/ConnectionString.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

namespace {

const QString Mask = QStringLiteral("***");

// A value needs quotes when a plain write would not read back the same: a ';' would end the pair,
// leading or trailing spaces would be trimmed by SplitConnectionString, and a leading quote or
// brace would start a quoted value.
bool NeedsQuotes(const QString& Value)
{
    if (Value.isEmpty())
        return false;
    const QChar first = Value.front();
    // A leading "=" would read as part of a doubled "=" in the key.
    return Value.contains(u';') || first.isSpace() || Value.back().isSpace() || first == u'"'
        || first == u'\'' || first == u'{' || first == u'=';
}

// Uses double quotes, else single quotes when the value holds a double quote, else double quotes
// with inner ones doubled. For example, a"b;c becomes 'a"b;c', and a"b'c;d becomes "a""b'c;d".
QString Quote(const QString& Value)
{
    if (!NeedsQuotes(Value))
        return Value;
    if (!Value.contains(u'"'))
        return u'"' + Value + u'"';
    if (!Value.contains(u'\''))
        return u'\'' + Value + u'\'';
    QString doubled = Value;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

// Gathers non-empty secret values and treats every other value holding '=' as a nested connection
// string. Depths 0 through 4 are searched, so nesting cannot recurse without end.
void CollectSecrets(const QString& Text, std::vector<QString>& Secrets, int Depth)
{
    if (Depth > 4 || !Text.contains(u'='))
        return;
    const TOleDbConnectionString parsed(Text);
    for (const auto& [key, value] : parsed.Pairs()) {
        if (TOleDbConnectionString::IsSecretKey(key)) {
            if (!value.isEmpty())
                Secrets.push_back(value);
        } else {
            CollectSecrets(value, Secrets, Depth + 1);
        }
    }
}

} // namespace

// Reads pairs left to right, skipping spaces and ';' between them. A pair without '=' is kept with
// an empty KeyText and Value. Inside a quoted value, a doubled closing character stands for one.
// Anything after the closing quote up to the next ';' is left out of Value but stays in Text.
std::vector<TConnectionStringPair> SplitConnectionString(const QString& Text)
{
    std::vector<TConnectionStringPair> pairs;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (Text[i].isSpace() || Text[i] == u';'))
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        TConnectionStringPair pair;
        // Key up to "="; "==" stands for a literal "=".
        bool hasValue = false;
        while (i < n && Text[i] != u';') {
            if (Text[i] == u'=') {
                // For example, a==b=c gives the key "a=b", the KeyText "a==b" and the value "c".
                if (i + 1 < n && Text[i + 1] == u'=') {
                    pair.Key += u'=';
                    i += 2;
                    continue;
                }
                pair.KeyText = Text.mid(start, i - start);
                hasValue = true;
                ++i;
                break;
            }
            pair.Key += Text[i++];
        }
        if (hasValue) {
            while (i < n && Text[i].isSpace())
                ++i;
            if (i < n && (Text[i] == u'"' || Text[i] == u'\'' || Text[i] == u'{')) {
                pair.Open = Text[i];
                const QChar close = pair.Open == u'{' ? u'}' : pair.Open;
                ++i;
                while (i < n) {
                    if (Text[i] == close) {
                        if (i + 1 < n && Text[i + 1] == close) {
                            pair.Value += close;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    pair.Value += Text[i++];
                }
                while (i < n && Text[i] != u';')
                    ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < n && Text[i] != u';')
                    ++i;
                // An unquoted value runs to the next ';' and is trimmed, so its surrounding spaces
                // never reach Value.
                pair.Value = Text.mid(valueStart, i - valueStart).trimmed();
            }
        }
        pair.Text = Text.mid(start, i - start);
        // The key is trimmed only after KeyText was taken, so KeyText keeps the spelling and
        // spacing that masking writes back.
        pair.Key = pair.Key.trimmed();
        pairs.push_back(pair);
    }
    return pairs;
}

namespace {

// Works on the pairs as written: only a secret's value and a nested string holding one are rewritten,
// so masking can neither show a secret nor invent or merge pairs.
QString HideSecrets(const QString& Text, const QString& Mask, int Depth)
{
    // Text with no secret is returned untouched. Past depth four, the whole nested value is
    // replaced by the mask, so a secret nested that deep is never shown.
    if (ConnectionSecrets(Text).empty())
        return Text;
    if (Depth > 4)
        return Mask;
    QStringList kept;
    for (const TConnectionStringPair& pair : SplitConnectionString(Text)) {
        if (TOleDbConnectionString::IsSecretKey(pair.Key) && !pair.KeyText.isEmpty()) {
            // An empty Mask drops the secret pair entirely.
            if (!Mask.isEmpty())
                kept << pair.KeyText + u'=' + Mask;
            continue;
        }
        if (ConnectionSecrets(pair.Value).empty()) {
            kept << pair.Text;
            continue;
        }
        // A nested value holding a secret is quoted again with its own quote, or with double
        // quotes when it had none. The closing character is doubled inside, so the value reads
        // back as one.
        const QChar open = pair.Open.isNull() ? QChar(u'"') : pair.Open;
        const QChar close = open == u'{' ? QChar(u'}') : open;
        QString inner = HideSecrets(pair.Value, Mask, Depth + 1);
        inner.replace(close, QString(2, close));
        kept << pair.KeyText + u'=' + open + inner + close;
    }
    return kept.join(u';');
}

} // namespace

QString HideConnectionSecrets(const QString& Text, const QString& Mask)
{
    return HideSecrets(Text, Mask, 0);
}

// Pairs without a key are dropped; a repeated key keeps the position where it first appeared and
// the last value given.
TOleDbConnectionString::TOleDbConnectionString(const QString& Text)
{
    for (const TConnectionStringPair& pair : SplitConnectionString(Text))
        if (!pair.Key.isEmpty())
            SetValue(pair.Key, pair.Value);
}

bool TOleDbConnectionString::Has(const QString& Key) const
{
    return std::any_of(FPairs.begin(), FPairs.end(),
        [&](const auto& p) { return p.first.compare(Key, Qt::CaseInsensitive) == 0; });
}

QString TOleDbConnectionString::Value(const QString& Key, const QString& Default) const
{
    for (auto it = FPairs.rbegin(); it != FPairs.rend(); ++it)
        if (it->first.compare(Key, Qt::CaseInsensitive) == 0)
            return it->second;
    return Default;
}

void TOleDbConnectionString::SetValue(const QString& Key, const QString& Value)
{
    for (auto& p : FPairs)
        if (p.first.compare(Key, Qt::CaseInsensitive) == 0) {
            p.second = Value;
            return;
        }
    FPairs.emplace_back(Key, Value);
}

void TOleDbConnectionString::Remove(const QString& Key)
{
    std::erase_if(FPairs, [&](const auto& p) { return p.first.compare(Key, Qt::CaseInsensitive) == 0; });
}

// Writes '=' in a key as '==' and quotes each value as Quote decides, so the result reads back
// through SplitConnectionString.
QString TOleDbConnectionString::ToString() const
{
    QStringList parts;
    for (const auto& [key, value] : FPairs) {
        QString k = key;
        k.replace(u'=', QStringLiteral("=="));
        parts << k + u'=' + Quote(value);
    }
    return parts.join(u';');
}

// Matches after trimming and upper-casing: "Password", "DB_PASSWORD" and "pwd" are secret, "PWD2"
// is not.
bool TOleDbConnectionString::IsSecretKey(const QString& Key)
{
    const QString upper = Key.trimmed().toUpper();
    return upper.contains(QStringLiteral("PASSWORD")) || upper == QStringLiteral("PWD");
}

QString MaskConnectionString(const QString& ConnectionString)
{
    return HideSecrets(ConnectionString, Mask, 0);
}

std::vector<QString> ConnectionSecrets(const QString& ConnectionString)
{
    std::vector<QString> secrets;
    CollectSecrets(ConnectionString, secrets, 0);
    // Longest first, so that a secret containing another is masked whole.
    std::sort(secrets.begin(), secrets.end(),
        [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return secrets;
}

// Replaces every occurrence of each secret in free text, such as a driver's error message, longest
// secret first.
QString MaskSecrets(const QString& Text, const QString& ConnectionString)
{
    QString result = Text;
    for (const QString& secret : ConnectionSecrets(ConnectionString))
        result.replace(secret, Mask);
    return result;
}

// Returns the first line that is not empty, not a ';' comment and not a bracketed section header,
// or an empty string when there is none; EInOutError when the file cannot be opened.
QString ReadDataLinkFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(
            QStringLiteral("Cannot open data link file \"%1\": %2").arg(FileName, file.errorString()));
    const QByteArray data = file.readAll();
    // The file's editor writes UTF-16 LE, with or without its mark.
    const QString text
        = !data.startsWith("\xFF\xFE") && !data.startsWith("\xFE\xFF") && data.size() > 1 && data[1] == '\0'
        ? DecoderBehindMark(QStringDecoder::Utf16LE).decode(data)
        : FileTextToUnicode(data);
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || (line.startsWith(u'[') && line.endsWith(u']')))
            continue;
        return line;
    }
    return QString();
}

// Writes a section header and a comment line before the string, encoded as UTF-16 LE with a
// leading mark, through QSaveFile so that the old file is replaced only on commit.
void WriteDataLinkFile(const QString& FileName, const QString& ConStr)
{
    const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n")
        + ConStr + QStringLiteral("\r\n");
    QByteArray data("\xFF\xFE", 2);
    // Each UTF-16 unit is written low byte first; for example, 'A' (0x0041) becomes 0x41 then
    // 0x00.
    for (const QChar c : text) {
        data.append(char(c.unicode() & 0xFF));
        data.append(char(c.unicode() >> 8));
    }
    QSaveFile file(FileName);
    const bool opened = file.open(QIODevice::WriteOnly);
    // A file that holds a password is readable by its owner only.
    if (opened && !ConnectionSecrets(ConStr).empty())
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!opened || file.write(data) != data.size() || !file.commit())
        throw EInOutError(
            QStringLiteral("Cannot write data link file \"%1\": %2").arg(FileName, file.errorString()));
}

// A string without File Name is returned as given. Otherwise every pair given beside File Name
// overrides the pair of the same key read from the file, and File Name itself is left out of the
// result.
QString ResolveDataLink(const QString& ConnectionString)
{
    const TOleDbConnectionString given(ConnectionString);
    if (!given.Has(QStringLiteral("File Name")))
        return ConnectionString;
    TOleDbConnectionString resolved(ReadDataLinkFile(given.Value(QStringLiteral("File Name"))));
    for (const auto& [key, value] : given.Pairs())
        if (key.compare(QStringLiteral("File Name"), Qt::CaseInsensitive) != 0)
            resolved.SetValue(key, value);
    return resolved.ToString();
}
