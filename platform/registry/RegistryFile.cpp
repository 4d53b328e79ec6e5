/*
 * Reads and writes registry-editor text files as an in-memory tree of keys and values.
 * TRegFileDocument::Parse decodes the bytes as UTF-16 behind a byte order mark, as UTF-8, or as
 * Latin-1 for the REGEDIT4 form. The anonymous Parser then walks the text once, creating keys
 * under roots named by CanonicalRootName and setting or deleting values in the key of the latest
 * key line. TRegFileKey keeps values in insertion order beside an index by folded name, and
 * sub-keys in a map keyed by folded name, so lookups ignore case while each stored name keeps its
 * spelling. Serialize writes the version 5 header, the document's own root and then any other
 * roots, as UTF-8.
 */
#include "RegistryFile.h"

#include "platform/rtl/CaseMap.h"
#include "platform/rtl/Utf.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const QString kHeader5 = QStringLiteral("Windows Registry Editor Version 5.00");
// ReadHeader sets FAnsi only for this header, and FAnsi decides whether expandable and
// multi-string hex data are widened from 8-bit text.
const QString kHeader4 = QStringLiteral("REGEDIT4");

struct RootAlias {
    const char* Short;
    const char* Long;
};

// CanonicalRootName accepts either spelling without case and returns the long one, so "hkcu" and
// "HKEY_current_user" both become HKEY_CURRENT_USER.
const RootAlias kRoots[] = {
    { "HKCR", "HKEY_CLASSES_ROOT" },
    { "HKCU", "HKEY_CURRENT_USER" },
    { "HKLM", "HKEY_LOCAL_MACHINE" },
    { "HKU", "HKEY_USERS" },
    { "HKCC", "HKEY_CURRENT_CONFIG" },
    { "HKPD", "HKEY_PERFORMANCE_DATA" },
    { "HKDD", "HKEY_DYN_DATA" },
};

// Returns 0 to 15, or -1 for any other character; callers use -1 as the test that ends a run of
// digits.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Only backslash and quote are escaped: the text a"b becomes "a\"b". Other characters go out raw,
// so a line break in the text would break the line.
void AppendQuoted(QString& Out, const QString& Text)
{
    Out += u'"';
    for (QChar c : Text) {
        if (c == u'\\' || c == u'"')
            Out += u'\\';
        Out += c;
    }
    Out += u'"';
}

// Whether REG_SZ data survives the quoted form unchanged: one closing NUL, no other NUL,
// no line breaks or other control characters, valid UTF-16. Text receives the string.
bool QuotableString(const QByteArray& Data, QString& Text)
{
    // The data needs at least one whole UTF-16 unit, and its last unit must be NUL; "ab" is 6
    // bytes with n = 3.
    if (Data.size() < 2 || Data.size() % 2 != 0)
        return false;
    const qsizetype n = Data.size() / 2;
    if (Data[2 * (n - 1)] != 0 || Data[2 * (n - 1) + 1] != 0)
        return false;
    Text = RegDataString(Data);
    // RegDataString keeps every unit but the closing NUL, so an embedded NUL stays in Text and is
    // rejected by the control-character test below.
    if (Text.size() != n - 1 || !Text.isValidUtf16())
        return false;
    for (QChar c : Text)
        if (c.unicode() < 0x20 && c != u'\t')
            return false;
    return true;
}

void AppendHex(QString& Out, int LineStart, const QByteArray& Data)
{
    static const char digits[] = "0123456789abcdef";
    // Columns count from LineStart, the start of the value line, so the name and the "=hex:"
    // prefix count toward the first wrap.
    int column = int(Out.size()) - LineStart;
    for (qsizetype i = 0; i < Data.size(); ++i) {
        const auto b = static_cast<unsigned char>(Data[i]);
        Out += QLatin1Char(digits[b >> 4]);
        Out += QLatin1Char(digits[b & 15]);
        column += 2;
        if (i + 1 < Data.size()) {
            Out += u',';
            ++column;
            // Long lists are wrapped as the registry editor does: ",\" and a two-space indent.
            if (column >= 76) {
                Out += QStringLiteral("\\\n  ");
                column = 2;
            }
        }
    }
}

// Reads the text in one pass with FPos as the cursor. FKey is the key of the latest key line;
// FInDeleted is set after a deleting key line so the values below it are dropped. The first
// failure ends the loop, and its message is kept with the line number where it happened.
class Parser {
public:
    Parser(const QString& Text, std::map<QString, std::unique_ptr<TRegFileKey>>& Roots)
        : FText(Text)
        , FRoots(Roots)
    {
    }

    bool Run(QString* Error)
    {
        if (!ReadHeader()) {
            Fail(QStringLiteral("missing header"));
        } else {
            while (FError.isEmpty()) {
                SkipBlank();
                if (AtEnd())
                    break;
                const QChar c = Peek();
                if (c == u';')
                    SkipLine();
                else if (c == u'[')
                    ReadKeyLine();
                else if (c == u'"' || c == u'@')
                    ReadValueLine();
                else
                    Fail(QStringLiteral("unexpected text"));
            }
        }
        if (!FError.isEmpty() && Error)
            *Error = QStringLiteral("line %1: %2").arg(FLine).arg(FError);
        return FError.isEmpty();
    }

private:
    bool AtEnd() const { return FPos >= FText.size(); }
    QChar Peek() const { return AtEnd() ? QChar() : FText[FPos]; }
    // Only the first message is kept, so follow-on failures cannot hide the cause.
    void Fail(const QString& What)
    {
        if (FError.isEmpty())
            FError = What;
    }

    // Must not be called at the end. Lines are counted on '\n' alone, so a CR LF pair counts once.
    void Advance()
    {
        if (FText[FPos] == u'\n')
            ++FLine;
        ++FPos;
    }

    bool AtLineEnd() const { return AtEnd() || Peek() == u'\n' || Peek() == u'\r'; }

    // Skips line breaks too, so it is used only between statements; SkipSpaces stays on the
    // current line.
    void SkipBlank()
    {
        while (!AtEnd() && Peek().isSpace())
            Advance();
    }

    void SkipSpaces()
    {
        while (!AtEnd() && (Peek() == u' ' || Peek() == u'\t'))
            Advance();
    }

    void SkipLine()
    {
        while (!AtLineEnd())
            Advance();
    }

    // The cursor is left on the line break, which the caller's next SkipBlank consumes.
    QString RestOfLine()
    {
        const qsizetype start = FPos;
        SkipLine();
        return FText.mid(start, FPos - start);
    }

    bool ReadHeader()
    {
        SkipBlank();
        // The header must match exactly, with case, after trimming; anything else fails the whole
        // parse.
        const QString line = RestOfLine().trimmed();
        FAnsi = line == kHeader4;
        return line == kHeader5 || FAnsi;
    }

    // After a value: only blanks and a comment may follow on the line.
    void EndOfLine()
    {
        SkipSpaces();
        // A ';' starts a comment that runs to the end of the line.
        if (!AtEnd() && Peek() == u';')
            SkipLine();
        if (!AtLineEnd())
            Fail(QStringLiteral("text after the value"));
    }

    void ReadKeyLine()
    {
        const QString line = RestOfLine();
        // The last ']' closes the path, so a key name may contain ']'; text after it is ignored.
        const qsizetype close = line.lastIndexOf(u']');
        if (close < 0) {
            Fail(QStringLiteral("key line without ']'"));
            return;
        }
        QString path = line.mid(1, close - 1);
        const bool remove = path.startsWith(u'-');
        if (remove)
            path.remove(0, 1);
        QStringList segments;
        // Empty segments are dropped: [HKCU\A\\B\] gives root HKEY_CURRENT_USER and path A, B.
        for (const QString& s : path.split(u'\\'))
            if (!s.isEmpty())
                segments << s;
        const QString root
            = segments.isEmpty() ? QString() : TRegFileDocument::CanonicalRootName(segments[0]);
        if (root.isEmpty()) {
            Fail(QStringLiteral("unknown root key"));
            return;
        }
        segments.removeFirst();
        // Any root named in the file gets a tree of its own, not only the document's root.
        auto& rootKey = FRoots[root];
        if (!rootKey)
            rootKey = std::make_unique<TRegFileKey>(root);
        if (remove) {
            FKey = nullptr;
            FInDeleted = true;
            if (segments.isEmpty()) {
                // Deleting the root itself leaves an empty key of the same name.
                rootKey = std::make_unique<TRegFileKey>(root);
            } else {
                const QString last = segments.takeLast();
                // A missing parent or key makes the deletion do nothing.
                if (TRegFileKey* parent = rootKey->Find(segments))
                    parent->DeleteSubKey(last);
            }
        } else {
            // Create makes every missing segment, so a key line alone is enough for the key to
            // exist.
            FKey = rootKey->Create(segments);
            FInDeleted = false;
        }
    }

    QString ReadQuoted()
    {
        Advance(); // opening quote
        QString out;
        while (!AtEnd()) {
            const QChar c = Peek();
            if (c == u'"') {
                Advance();
                return out;
            }
            if (c == u'\\' && FPos + 1 < FText.size()) {
                const QChar next = FText[FPos + 1];
                if (next == u'\\' || next == u'"') {
                    out += next;
                    Advance();
                    Advance();
                    continue;
                }
            }
            out += c;
            Advance();
        }
        Fail(QStringLiteral("unterminated string"));
        return out;
    }

    // Matches without case and consumes nothing on a miss, so the caller can try the next form at
    // the same position.
    bool ReadKeyword(const QString& Word)
    {
        if (FText.mid(FPos, Word.size()).compare(Word, Qt::CaseInsensitive) != 0)
            return false;
        for (qsizetype i = 0; i < Word.size(); ++i)
            Advance();
        return true;
    }

    // Alternates between a byte and a comma; each byte is one or two hex digits, so "1,ab" gives
    // 01 AB. A trailing comma at the line end is accepted, a ';' ends the list only after a byte,
    // and an empty list gives empty data.
    QByteArray ReadHexList()
    {
        QByteArray out;
        bool expectByte = true;
        while (FError.isEmpty()) {
            SkipSpaces();
            if (AtLineEnd())
                break;
            const QChar c = Peek();
            // The backslash may be followed only by spaces, an optional CR and a LF.
            if (c == u'\\') {
                // Continuation: the list goes on at the next line.
                Advance();
                SkipSpaces();
                if (!AtEnd() && Peek() == u'\r')
                    Advance();
                if (!AtEnd() && Peek() == u'\n')
                    Advance();
                else
                    Fail(QStringLiteral("'\\' not at the end of a line"));
                continue;
            }
            if (c == u';' && !expectByte)
                break;
            if (!expectByte) {
                if (c != u',') {
                    Fail(QStringLiteral("',' expected"));
                    break;
                }
                Advance();
                expectByte = true;
                continue;
            }
            const int hi = HexDigit(c);
            if (hi < 0) {
                Fail(QStringLiteral("hexadecimal byte expected"));
                break;
            }
            Advance();
            int value = hi;
            if (!AtEnd() && HexDigit(Peek()) >= 0) {
                value = value * 16 + HexDigit(Peek());
                Advance();
            }
            out += char(value);
            expectByte = false;
        }
        return out;
    }

    void ReadValueLine()
    {
        QString name;
        // '@' names the default value, stored under the empty name.
        if (Peek() == u'@')
            Advance();
        else
            name = ReadQuoted();
        SkipSpaces();
        if (Peek() != u'=') {
            Fail(QStringLiteral("'=' expected"));
            return;
        }
        Advance();
        SkipSpaces();
        bool remove = false;
        Cardinal type = REG_SZ;
        QByteArray data;
        if (Peek() == u'"') {
            // Quoted text becomes REG_SZ data in UTF-16 with a closing NUL.
            data = RegStringData(ReadQuoted());
        } else if (Peek() == u'-') {
            Advance();
            remove = true;
        } else if (ReadKeyword(QStringLiteral("dword:"))) {
            quint32 value = 0;
            int digits = 0;
            // At most eight digits are read; a ninth is left behind and fails as text after the
            // value. The result is stored little-endian: dword:00000102 gives 02 01 00 00.
            while (!AtEnd() && HexDigit(Peek()) >= 0 && digits < 8) {
                value = value * 16 + quint32(HexDigit(Peek()));
                Advance();
                ++digits;
            }
            if (digits == 0)
                Fail(QStringLiteral("dword value expected"));
            type = REG_DWORD;
            data.resize(4);
            for (int i = 0; i < 4; ++i)
                data[i] = char((value >> (8 * i)) & 0xff);
        } else if (ReadKeyword(QStringLiteral("hex"))) {
            type = REG_BINARY;
            // "hex:" alone gives REG_BINARY; "hex(7):" reads 7 as a hexadecimal type number.
            if (Peek() == u'(') {
                Advance();
                quint32 value = 0;
                int digits = 0;
                while (!AtEnd() && HexDigit(Peek()) >= 0 && digits < 8) {
                    value = value * 16 + quint32(HexDigit(Peek()));
                    Advance();
                    ++digits;
                }
                if (digits == 0 || Peek() != u')') {
                    Fail(QStringLiteral("bad hex type"));
                    return;
                }
                Advance();
                type = value;
            }
            if (Peek() != u':') {
                Fail(QStringLiteral("':' expected"));
                return;
            }
            Advance();
            data = ReadHexList();
            // The old 8-bit format stores expandable and multi-strings as 8-bit text.
            if (FAnsi && (type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
                // Each byte is widened to one UTF-16 unit and the NUL unit RegStringData adds is
                // dropped, since the list carries its own terminator: 41 00 becomes 41 00 00 00.
                data = RegStringData(QString::fromLatin1(data));
                data.chop(2);
            }
        } else {
            Fail(QStringLiteral("unknown value form"));
            return;
        }
        if (!FError.isEmpty())
            return;
        EndOfLine();
        if (!FError.isEmpty())
            return;
        // Values below a deleting key line are checked for syntax but not stored.
        if (FInDeleted)
            return;
        // A value before any key line fails the parse.
        if (!FKey) {
            Fail(QStringLiteral("value outside a key"));
            return;
        }
        if (remove)
            FKey->DeleteValue(name);
        else
            FKey->SetValue(name, type, data);
    }

    // Both are references: the parser must not outlive the text or the document's map of roots.
    const QString& FText;
    std::map<QString, std::unique_ptr<TRegFileKey>>& FRoots;
    qsizetype FPos = 0;
    int FLine = 1;
    bool FAnsi = false;
    bool FInDeleted = false;
    TRegFileKey* FKey = nullptr;
    QString FError;
};

} // namespace

// ASCII letters are upper-cased in place; the first unit at 0x80 or above sends the whole name
// through WideUpperCase. "Software" becomes "SOFTWARE", and this folded form is the key of every
// index here.
QString RegFoldName(const QString& Name)
{
    // Most names are ASCII: folded here without a round through the full mapping.
    QString out = Name;
    QChar* p = out.data();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = p[i].unicode();
        if (u >= 0x80)
            return WideUpperCase(Name);
        if (u >= 'a' && u <= 'z')
            p[i] = QChar(char16_t(u - 32));
    }
    return out;
}

// Rejects invalid UTF-16, characters below 0x20 (tab included) and 0x7F; a key name may not
// contain a backslash, which separates path segments.
bool RegValidName(const QString& Name, bool IsKey)
{
    if (!Name.isValidUtf16())
        return false;
    for (QChar c : Name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        if (IsKey && c == u'\\')
            return false;
    }
    return true;
}

// Little-endian UTF-16 with one closing NUL unit: "Hi" gives 48 00 69 00 00 00, (2 + 1) * 2 bytes.
QByteArray RegStringData(const QString& Text)
{
    QByteArray out((Text.size() + 1) * 2, '\0');
    for (qsizetype i = 0; i < Text.size(); ++i) {
        out[2 * i] = char(Text[i].unicode() & 0xff);
        out[2 * i + 1] = char(Text[i].unicode() >> 8);
    }
    return out;
}

// A trailing odd byte is ignored and only one trailing NUL is removed.
QString RegDataString(const QByteArray& Data)
{
    qsizetype units = Data.size() / 2;
    QString out(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i)
        out[i] = QChar(char16_t(
            static_cast<unsigned char>(Data[2 * i]) | (static_cast<unsigned char>(Data[2 * i + 1]) << 8)));
    if (!out.isEmpty() && out.back() == QChar(0))
        out.chop(1);
    return out;
}

TRegFileKey::TRegFileKey(QString Name)
    : FName(std::move(Name))
{
}

const TRegFileKey::Value* TRegFileKey::FindValue(const QString& Name) const
{
    const auto it = FValueIndex.constFind(RegFoldName(Name));
    // FValueIndex maps a folded name to the value's position in FValues.
    return it == FValueIndex.cend() ? nullptr : &FValues[size_t(*it)];
}

void TRegFileKey::SetValue(const QString& Name, Cardinal Type, const QByteArray& Data)
{
    const QString folded = RegFoldName(Name);
    const auto it = FValueIndex.constFind(folded);
    // An existing value keeps its spelling and position; only type and data change. A new one is
    // added at the end.
    if (it != FValueIndex.cend()) {
        Value& v = FValues[size_t(*it)];
        v.Type = Type;
        v.Data = Data;
        return;
    }
    FValueIndex.insert(folded, int(FValues.size()));
    FValues.push_back({ Name, Type, Data });
}

bool TRegFileKey::DeleteValue(const QString& Name)
{
    const auto it = FValueIndex.constFind(RegFoldName(Name));
    if (it == FValueIndex.cend())
        return false;
    // Erasing shifts the later positions, so the whole index is rebuilt.
    FValues.erase(FValues.begin() + *it);
    Reindex();
    return true;
}

void TRegFileKey::Reindex()
{
    FValueIndex.clear();
    for (size_t i = 0; i < FValues.size(); ++i)
        FValueIndex.insert(RegFoldName(FValues[i].Name), int(i));
}

TRegFileKey* TRegFileKey::SubKey(const QString& Name) const
{
    const auto it = FSubKeys.find(RegFoldName(Name));
    return it == FSubKeys.end() ? nullptr : it->second.get();
}

// Created is only ever set to true, so the caller must start it false; through Create it reports
// whether any segment was made. An existing key keeps its spelling.
TRegFileKey* TRegFileKey::AddSubKey(const QString& Name, bool* Created)
{
    auto& slot = FSubKeys[RegFoldName(Name)];
    if (!slot) {
        slot = std::make_unique<TRegFileKey>(Name);
        if (Created)
            *Created = true;
    }
    return slot.get();
}

bool TRegFileKey::DeleteSubKey(const QString& Name)
{
    return FSubKeys.erase(RegFoldName(Name)) > 0;
}

std::unique_ptr<TRegFileKey> TRegFileKey::TakeSubKey(const QString& Name)
{
    const auto it = FSubKeys.find(RegFoldName(Name));
    if (it == FSubKeys.end())
        return nullptr;
    auto out = std::move(it->second);
    FSubKeys.erase(it);
    return out;
}

QStringList TRegFileKey::SubKeyNames() const
{
    QStringList out;
    out.reserve(qsizetype(FSubKeys.size()));
    for (const auto& [folded, key] : FSubKeys)
        out << key->Name();
    return out;
}

// An empty Path returns this key.
TRegFileKey* TRegFileKey::Find(const QStringList& Path)
{
    TRegFileKey* key = this;
    for (const QString& s : Path) {
        key = key->SubKey(s);
        if (!key)
            return nullptr;
    }
    return key;
}

const TRegFileKey* TRegFileKey::Find(const QStringList& Path) const
{
    return const_cast<TRegFileKey*>(this)->Find(Path);
}

TRegFileKey* TRegFileKey::Create(const QStringList& Path, bool* Created)
{
    TRegFileKey* key = this;
    for (const QString& s : Path)
        key = key->AddSubKey(s, Created);
    return key;
}

// A shallow clone keeps the names of the sub-keys but none of their values or sub-keys.
std::unique_ptr<TRegFileKey> TRegFileKey::Clone(bool Deep) const
{
    auto out = std::make_unique<TRegFileKey>(FName);
    out->FValues = FValues;
    out->FValueIndex = FValueIndex;
    for (const auto& [folded, key] : FSubKeys)
        out->FSubKeys.emplace(folded, Deep ? key->Clone(true) : std::make_unique<TRegFileKey>(key->Name()));
    return out;
}

// Values from Other replace same-named ones and the rest are kept, recursively through every
// sub-key.
void TRegFileKey::MergeFrom(const TRegFileKey& Other)
{
    for (const Value& v : Other.FValues)
        SetValue(v.Name, v.Type, v.Data);
    for (const auto& [folded, key] : Other.FSubKeys)
        AddSubKey(key->Name())->MergeFrom(*key);
}

void TRegFileKey::AppendText(QString& Out, const QString& Path) const
{
    // The root key itself appears only when it holds values; every other key is written,
    // empty ones included, so that they survive.
    if (!FValues.empty() || Path.contains(u'\\')) {
        Out += u'[';
        Out += Path;
        Out += QStringLiteral("]\n");
        for (const Value& v : FValues) {
            const int lineStart = int(Out.size());
            if (v.Name.isEmpty())
                Out += u'@';
            else
                AppendQuoted(Out, v.Name);
            Out += u'=';
            QString text;
            // REG_SZ data that would not survive quoting, and DWORD data not exactly 4 bytes long,
            // fall through to the hex form, so every byte is written.
            if (v.Type == REG_SZ && QuotableString(v.Data, text)) {
                AppendQuoted(Out, text);
            } else if (v.Type == REG_DWORD && v.Data.size() == 4) {
                quint32 value = 0;
                for (int i = 3; i >= 0; --i)
                    value = (value << 8) | static_cast<unsigned char>(v.Data[i]);
                // The bytes are rebuilt little-endian and printed as eight lower-case digits: 02
                // 01 00 00 gives dword:00000102.
                Out += QStringLiteral("dword:%1").arg(value, 8, 16, QLatin1Char('0'));
            } else {
                Out += v.Type == REG_BINARY ? QStringLiteral("hex:")
                                            : QStringLiteral("hex(%1):").arg(v.Type, 0, 16);
                AppendHex(Out, lineStart, v.Data);
            }
            Out += u'\n';
        }
        Out += u'\n';
    }
    for (const auto& [folded, key] : FSubKeys)
        key->AppendText(Out, Path + u'\\' + key->Name());
}

TRegFileDocument::TRegFileDocument(const QString& RootName)
    : FRootName(RootName)
{
    // The document always holds an entry for its own root.
    FRoots[FRootName] = std::make_unique<TRegFileKey>(FRootName);
}

QString TRegFileDocument::CanonicalRootName(const QString& Name)
{
    for (const RootAlias& r : kRoots)
        if (Name.compare(QLatin1String(r.Short), Qt::CaseInsensitive) == 0
            || Name.compare(QLatin1String(r.Long), Qt::CaseInsensitive) == 0)
            return QLatin1String(r.Long);
    return {};
}

bool TRegFileDocument::Parse(const QByteArray& Bytes, QString* Error)
{
    QStringDecoder::Encoding encoding;
    // ByteOrderMark gives the mark's length and sets the encoding the decoder is built for.
    const QByteArrayView body = QByteArrayView(Bytes).sliced(ByteOrderMark(Bytes, encoding));
    QStringDecoder decoder = DecoderBehindMark(encoding);
    QString text = decoder(body);
    if (encoding != QStringDecoder::Utf8) {
        // UTF-16 text must decode cleanly and have an even byte count.
        if (decoder.hasError() || Bytes.size() % 2 != 0) {
            if (Error)
                *Error = QStringLiteral("invalid UTF-16 text");
            return false;
        }
    } else if (decoder.hasError()) {
        // The old 8-bit format is read byte for byte.
        if (!body.trimmed().startsWith("REGEDIT4")) {
            if (Error)
                *Error = QStringLiteral("invalid UTF-8 text");
            return false;
        }
        text = QString::fromLatin1(body);
    }

    // The tree is reset before parsing; text that is only whitespace gives an empty root and
    // succeeds.
    FRoots.clear();
    FRoots[FRootName] = std::make_unique<TRegFileKey>(FRootName);
    if (text.trimmed().isEmpty())
        return true;
    Parser parser(text, FRoots);
    if (!parser.Run(Error)) {
        // On failure the tree is reset again, so nothing from a partly read file remains.
        FRoots.clear();
        FRoots[FRootName] = std::make_unique<TRegFileKey>(FRootName);
        return false;
    }
    if (!FRoots[FRootName])
        FRoots[FRootName] = std::make_unique<TRegFileKey>(FRootName);
    return true;
}

std::unique_ptr<TRegFileDocument> TRegFileDocument::Clone() const
{
    // Every root is deep-copied, so the copy shares no keys with this document.
    auto out = std::make_unique<TRegFileDocument>(FRootName);
    out->FRoots.clear();
    for (const auto& [name, key] : FRoots)
        out->FRoots.emplace(name, key->Clone(true));
    return out;
}

QByteArray TRegFileDocument::Serialize() const
{
    // The version 5 header and UTF-8 output are used whatever form was read, and Parse reads them
    // back. The own root comes first, then the other roots in name order.
    QString out = kHeader5 + QStringLiteral("\n\n");
    FRoots.at(FRootName)->AppendText(out, FRootName);
    for (const auto& [name, key] : FRoots)
        if (name != FRootName)
            key->AppendText(out, name);
    return out.toUtf8();
}
