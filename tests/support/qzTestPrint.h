#pragma once

// GoogleTest prints a value through a PrintTo that argument-dependent lookup finds. Qt's strings look like
// containers to it, so without these a failed comparison shows their QChars as dumps of bytes. Every test
// unit sees them first (the test programs include this header before anything else), so that every
// comparison of Qt strings, and of lists of them, prints as text. Characters that cannot be read as they
// are (controls, format characters such as U+FEFF, lone surrogates) and bytes that are not printable ASCII
// are written as escapes, so that two texts that differ in them also print differently.

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <cstdio>
#include <ostream>

namespace qztest {

inline void PrintUtf16(QStringView S, std::ostream& Os)
{
    Os << "u\"";
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar c = S[i];
        char escape[16];
        if (c == u'"' || c == u'\\') {
            Os << '\\' << char(c.unicode());
        } else if (c.isHighSurrogate() && i + 1 < S.size() && S[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, S[i + 1]);
            if (QChar::isPrint(code)) {
                Os << S.mid(i, 2).toString().toStdString();
            } else {
                std::snprintf(escape, sizeof escape, "\\U%08X", unsigned(code));
                Os << escape;
            }
            ++i;
        } else if (c.unicode() < 0x80 && c.isPrint()) {
            Os << char(c.unicode());
        } else if (c.isPrint() && !c.isSurrogate()) {
            Os << QString(c).toStdString();
        } else {
            std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(c.unicode()));
            Os << escape;
        }
    }
    Os << '"';
}

inline void PrintBytes(QByteArrayView S, std::ostream& Os)
{
    Os << '"';
    for (const char ch : S) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '"' || b == '\\') {
            Os << '\\' << ch;
        } else if (b >= 0x20 && b < 0x7f) {
            Os << ch;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(b));
            Os << escape;
        }
    }
    Os << '"';
}

} // namespace qztest

inline void PrintTo(const QString& S, std::ostream* Os)
{
    qztest::PrintUtf16(S, *Os);
}

inline void PrintTo(QStringView S, std::ostream* Os)
{
    qztest::PrintUtf16(S, *Os);
}

inline void PrintTo(QChar C, std::ostream* Os)
{
    qztest::PrintUtf16(QStringView(&C, 1), *Os);
}

inline void PrintTo(QLatin1StringView S, std::ostream* Os)
{
    qztest::PrintBytes(QByteArrayView(S.data(), S.size()), *Os);
}

inline void PrintTo(const QByteArray& S, std::ostream* Os)
{
    qztest::PrintBytes(S, *Os);
}

inline void PrintTo(QByteArrayView S, std::ostream* Os)
{
    qztest::PrintBytes(S, *Os);
}
