/*
 * Text filters for web output: XML escaping, one-line compression of CSS and JavaScript, and an
 * XSS check. XSSProtection runs the input through Normalise, which cuts zero runs, removes ";" and
 * "&", lower-cases the text and turns numeric "#" codes back into characters. It then upper-cases
 * the result, drops blanks and looks for any word of a comma list read by ReadWords. Only when no
 * word is found does it go on to escape the text with XSSQuote, if asked. CompressCSS and
 * CompressJavaScript both split their input with SplitLines, which treats CR LF, CR and LF alike.
 */
#include "infrastructure/network/qzNet.h"

#include "foundation/qzStringsCore.h"

namespace {

// Words are compared upper-cased, so their case here does not matter. They carry no blanks, as in
// "<metahttp-equiv", because blanks are removed from the tested text and a word containing one
// could never match.
const QString FullAttackWords = QStringLiteral(
    "\"document.cookie\",\"base64\",\".fromCharCode\",\"<applet\",\"<body\",\"<embed\",\"<frame\",\"<html\","
    "\"<iframe\",\"<img\",\"<style\",\"<layer\",\"<link\",\"<ilayer\",\"<meta\",\"<object\",\"<table\",\"SRC="
    "\","
    "\"<svg/"
    "\",\"onload\",\"script:\",\"javascript\",\"<script\",\"redirect3\",\"<metahttp-equiv\",\"set-cookie\","
    "\"charset\",\"href=\",\"$_get[\"");
const QString ShortAttackWords
    = QStringLiteral("\"&{\",\"script:\",\"javascript\",\"<script\",\"document.cookie\","
                     "\"base64\",\".fromCharCode\",\"<applet\",\"redirect3\",\"$_get[\"");

const QString AttackError = QStringLiteral("found possible XSS attack!");

// Comma text: a word may stand in double quotes (a doubled quote inside is one quote); an unquoted
// word ends at a comma or a blank.
QStringList ReadWords(const QString& text)
{
    QStringList words;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Commas and every character up to and including the blank separate words, and runs of
        // them produce no empty words. For example, "\"a\"\"b\",c d" gives the words a"b, c and d.
        while (i < n && (text[i] == u',' || text[i] <= u' '))
            ++i;
        if (i >= n)
            break;
        QString word;
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        word += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                word += text[i++];
            }
        } else {
            while (i < n && text[i] != u',' && text[i] > u' ')
                word += text[i++];
        }
        words << word;
    }
    return words;
}

QString Normalise(const QString& test)
{
    QString s = test;
    // Runs of zeros are cut, for example "&#0060;" becomes "&#60;".
    for (const char* zeros : { "00000", "0000", "000", "00" })
        s.remove(QLatin1String(zeros));
    // With ";" and "&" gone, an entity such as "&#60;" is left as "#60", which the loops below
    // read.
    s.remove(u';');
    s.remove(u'&');
    s = LowerCaseW(s);
    if (!s.contains(u'#'))
        return s;
    // Codes 35 to 90 and 97 to 122 are the characters "#" to "Z" and "a" to "z". Each is matched
    // as "#" plus its decimal code, as "#0" plus its decimal code (upper range only) and as "#x"
    // plus two lower-case hex digits. For example, "#60script" becomes "<script" and "#x3c"
    // becomes "<".
    for (int code = 35; code <= 90; ++code) {
        const QString ch { QChar(char16_t(code)) };
        s.replace(u'#' + QString::number(code), ch);
        s.replace(QLatin1String("#0") + QString::number(code), ch);
        s.replace(QLatin1String("#x") + QString::number(code, 16).rightJustified(2, u'0'), ch);
    }
    for (int code = 97; code <= 122; ++code) {
        const QString ch { QChar(char16_t(code)) };
        s.replace(u'#' + QString::number(code), ch);
        s.replace(QLatin1String("#x") + QString::number(code, 16).rightJustified(2, u'0'), ch);
    }
    return s;
}

} // namespace

bool TqzNet::PrepareXMLString(QString& Data, bool IsCData)
{
    // Data is assigned only after the loop, so an exception leaves it unchanged and gives False.
    try {
        QString out;
        out.reserve(Data.size());
        for (QChar c : Data) {
            const char16_t u = c.unicode();
            // CR and LF survive; every other code below 32, such as tab, becomes a blank.
            if (u < 32 && u != 13 && u != 10) {
                out += u' ';
                continue;
            }
            if (!IsCData) {
                switch (u) {
                case u'&':
                    out += QLatin1String("&amp;");
                    continue;
                case u'<':
                    out += QLatin1String("&lt;");
                    continue;
                case u'>':
                    out += QLatin1String("&gt;");
                    continue;
                case u'"':
                    out += QLatin1String("&quot;");
                    continue;
                case u'\'':
                    out += QLatin1String("&apos;");
                    continue;
                default:
                    break;
                }
            }
            out += c;
        }
        Data = out;
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

QStringList SplitLines(const QString& text)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(u'\r', u'\n');
    QStringList lines = s.split(u'\n');
    // A final line break starts no further line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString TqzNet::CompressCSS(const QString& CSS)
{
    QString joined;
    joined.reserve(CSS.size() + 1);
    for (const QString& line : SplitLines(CSS)) {
        // Each line is trimmed and followed by one blank, so "a {\n  b;\n}" becomes "a { b; } "
        // before comments are removed.
        joined += line.trimmed();
        joined += u' ';
    }
    // One scan in place of repeated removal: "out" never holds a whole "/*", so the first "/*" of
    // the text is always at its last character or ahead. A "/*" with no "*/" after it ends the
    // removal (an earlier "*/" alone would never end it).
    QString out;
    out.reserve(joined.size());
    const qsizetype n = joined.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype searchFrom = -1;
        if (joined[i] == u'*' && out.endsWith(u'/')) {
            searchFrom = i + 1;
        } else if (joined[i] == u'/' && i + 1 < n && joined[i + 1] == u'*') {
            searchFrom = i + 2;
        }
        if (searchFrom >= 0) {
            const qsizetype close = joined.indexOf(QLatin1String("*/"), searchFrom);
            if (close < 0) {
                out += QStringView(joined).mid(i);
                break;
            }
            if (joined[i] == u'*')
                out.chop(1);
            i = close + 2;
            continue;
        }
        out += joined[i++];
    }
    return out;
}

QString TqzNet::CompressJavaScript(const QString& JavaScript)
{
    QString result;
    result.reserve(JavaScript.size());
    // inBlock carries across lines, while the quote flags start fresh on every line.
    bool inBlock = false;
    for (const QString& rawLine : SplitLines(JavaScript)) {
        const QString line = rawLine.trimmed();
        const qsizetype n = line.size();
        QString kept;
        qsizetype copyStart = 0;
        bool inDouble = false;
        bool inSingle = false;
        bool lineComment = false;
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = line[i];
            const QChar next = i + 1 < n ? line[i + 1] : QChar();
            if (c == u'"' && !inSingle) {
                inDouble = !inDouble;
            } else if (c == u'\'' && !inBlock && !inDouble) {
                inSingle = !inSingle;
            } else if (c == u'*' && next == u'/' && inBlock) {
                inBlock = false;
                copyStart = i + 2;
                ++i;
            } else if (c == u'/' && next == u'/' && !inBlock && !inDouble && !inSingle) {
                kept += QStringView(line).mid(copyStart, i - copyStart);
                kept += u' ';
                lineComment = true;
                break;
            } else if (c == u'/' && next == u'*' && !inBlock && !inDouble && !inSingle) {
                kept += QStringView(line).mid(copyStart, i - copyStart);
                kept += u' ';
                inBlock = true;
                ++i;
            }
        }
        // A line that ends inside a block comment, or at a line comment, has already had its kept
        // text added.
        if (!inBlock && !lineComment) {
            kept += QStringView(line).mid(copyStart);
            kept += u' ';
        }
        // Each line's kept text is trimmed and joined with one blank. An empty line adds a lone
        // blank, so runs of blanks can appear between lines.
        result += kept.trimmed();
        result += u' ';
    }
    // Trailing blanks left by the last lines are removed; leading ones from empty first lines
    // remain.
    while (!result.isEmpty() && result.back().isSpace())
        result.chop(1);
    return result;
}

QString TqzNet::XSSQuote(const QString& Text, const QString& AllowedChars)
{
    // AllowedChars lists characters to leave unescaped. It is trimmed, but blanks are never
    // escaped anyway.
    const QString allowed = AllowedChars.trimmed();
    QString out;
    out.reserve(Text.size() + Text.size() / 4);
    // Each character is mapped once, so an entity already written is never escaped again and a
    // marker text in the input stays the input's own text.
    for (QChar c : Text) {
        const char* entity = nullptr;
        switch (c.unicode()) {
        case u';':
            entity = "&#59;";
            break;
        case u'#':
            entity = "&#35;";
            break;
        case u'&':
            entity = "&amp;";
            break;
        case u'"':
            entity = "&quot;";
            break;
        case u'\'':
            entity = "&#39;";
            break;
        case u'(':
            entity = "&#40;";
            break;
        case u')':
            entity = "&#41;";
            break;
        case u'/':
            entity = "&#47;";
            break;
        case u'<':
            entity = "&lt;";
            break;
        case u'>':
            entity = "&gt;";
            break;
        default:
            break;
        }
        // With AllowedChars "/", "a/b<c" gives "a/b&lt;c".
        if (entity && !allowed.contains(c))
            out += QLatin1String(entity);
        else
            out += c;
    }
    return out;
}

QString TqzNet::XSSProtection(const QString& TestString, bool QuoteString, bool ErrorWhenQuote,
    const QString& AllowedChars, bool FullTest, const QString& AttackFlags)
{
    // AttackFlags, when given, replaces both built-in lists.
    const QString list = !AttackFlags.isEmpty() ? AttackFlags : FullTest ? FullAttackWords : ShortAttackWords;
    // Only the check uses this normal form; the text returned or quoted is always the original
    // TestString.
    QString normal = UpperCaseW(Normalise(TestString).trimmed());
    normal.remove(u' ');
    // An empty or all-blank input skips the word check.
    if (!normal.isEmpty()) {
        for (const QString& rawWord : ReadWords(list)) {
            const QString word = UpperCaseW(rawWord.trimmed());
            // An empty word would be found in every text.
            if (!word.isEmpty() && normal.contains(word))
                throw Exception(AttackError);
        }
    }
    if (!QuoteString)
        return TestString;
    const QString quoted = XSSQuote(TestString, AllowedChars);
    // Each entity is longer than the character it replaces, so a longer result means at least one
    // character was escaped. With ErrorWhenQuote, that alone raises the error.
    if (ErrorWhenQuote && quoted.size() > TestString.size())
        throw Exception(AttackError);
    return quoted;
}
