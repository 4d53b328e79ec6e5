#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <vector>

// Builds the version blocks of Windows program files for tests, laid out as a resource holds them.
namespace VersionBlockBuilder {

inline void Put16(QByteArray& b, qsizetype at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); }
inline void Put32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); }

inline void Pad4(QByteArray& b)
{
    while (b.size() % 4)
        b.append('\0');
}

inline QByteArray Utf16z(const QString& s)
{
    QByteArray out;
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out.append("\0\0", 2);
}

// One node of a version block: header, key, value and children, each part 4-aligned.
inline QByteArray VersionNode(const QString& key, quint16 type, const QByteArray& value, quint16 valueLength,
    const std::vector<QByteArray>& children = {})
{
    QByteArray b(6, '\0');
    b += Utf16z(key);
    Pad4(b);
    b += value;
    for (const QByteArray& child : children) {
        Pad4(b);
        b += child;
    }
    Put16(b, 0, quint16(b.size()));
    Put16(b, 2, valueLength);
    Put16(b, 4, type);
    return b;
}

inline QByteArray StringEntry(const QString& name, const QString& text)
{
    return VersionNode(name, 1, Utf16z(text), quint16(text.size() + 1));
}

} // namespace VersionBlockBuilder
