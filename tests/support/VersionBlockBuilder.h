#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <vector>

// Builds the version blocks of Windows program files for tests, laid out as a resource holds them.
namespace VersionBlockBuilder {

inline void Put16(QByteArray& b, qsizetype at, quint16 v)
{
    qToLittleEndian<quint16>(v, b.data() + at);
}
inline void Put32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian<quint32>(v, b.data() + at);
}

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

// The fixed part of a version block: file version 2.3.4.5, and the same product version when asked.
inline QByteArray FixedFileInfo(bool WithProductVersion = false)
{
    QByteArray fixed(52, '\0');
    Put32(fixed, 0, 0xFEEF04BD);
    Put32(fixed, 8, 0x00020003);
    Put32(fixed, 12, 0x00040005);
    if (WithProductVersion) {
        Put32(fixed, 16, 0x00020003);
        Put32(fixed, 20, 0x00040005);
    }
    return fixed;
}

// A version block of version 2.3.4.5 with one German (code page 1252) string table of Strings.
inline QByteArray VersionBlock(const std::vector<QByteArray>& Strings, bool WithProductVersion = false)
{
    QByteArray translation(4, '\0');
    Put16(translation, 0, 0x0407);
    Put16(translation, 2, 0x04E4);
    return VersionNode(QStringLiteral("VS_VERSION_INFO"), 0, FixedFileInfo(WithProductVersion), 52,
        { VersionNode(QStringLiteral("StringFileInfo"), 1, {}, 0,
              { VersionNode(QStringLiteral("040704E4"), 1, {}, 0, Strings) }),
            VersionNode(QStringLiteral("VarFileInfo"), 1, {}, 0,
                { VersionNode(QStringLiteral("Translation"), 0, translation, 4) }) });
}

// A minimal Windows program file: DOS header, PE header (PE32+ with Plus) and one resource section,
// which holds Block when it is not empty.
inline QByteArray PEFile(quint16 Machine, bool Plus, const QByteArray& Block = {})
{
    const quint16 optionalSize = Plus ? 240 : 224;
    const qsizetype sectionTable = 0x58 + optionalSize;
    QByteArray resource;
    if (!Block.isEmpty()) {
        resource = QByteArray(0x58, '\0');
        Put16(resource, 14, 1);
        Put32(resource, 16, 16);
        Put32(resource, 20, 0x80000018);
        Put16(resource, 0x18 + 14, 1);
        Put32(resource, 0x18 + 16, 1);
        Put32(resource, 0x18 + 20, 0x80000030);
        Put16(resource, 0x30 + 14, 1);
        Put32(resource, 0x30 + 16, 0x0407);
        Put32(resource, 0x30 + 20, 0x48);
        Put32(resource, 0x48, 0x1000 + 0x58);
        Put32(resource, 0x4C, quint32(Block.size()));
        resource += Block;
    }
    QByteArray b(0x200, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, 0x40);
    b.replace(0x40, 4, QByteArray("PE\0\0", 4));
    Put16(b, 0x44, Machine);
    Put16(b, 0x46, 1);
    Put16(b, 0x54, optionalSize);
    Put16(b, 0x58, Plus ? 0x20B : 0x10B);
    const qsizetype directories = 0x58 + (Plus ? 112 : 96);
    Put32(b, directories - 4, 16);
    if (!Block.isEmpty()) {
        Put32(b, directories + 16, 0x1000);
        Put32(b, directories + 20, quint32(resource.size()));
    }
    b.replace(sectionTable, 5, QByteArray(".rsrc"));
    Put32(b, sectionTable + 8, quint32(resource.size()));
    Put32(b, sectionTable + 12, 0x1000);
    Put32(b, sectionTable + 16, quint32(resource.size()));
    Put32(b, sectionTable + 20, 0x200);
    return b + resource;
}

} // namespace VersionBlockBuilder
