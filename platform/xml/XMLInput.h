#pragma once

// What the XML reader makes of a document's bytes before parsing them: the text in UTF-8, decoded
// by its byte-order mark or its declared encoding, or the first place where the bytes are not
// well-formed in that encoding or the declaration breaks its rules.

#include <QByteArray>
#include <QString>

#include <cstddef>

struct TXMLInput {
    // The text in UTF-8; Data itself when that was UTF-8 already.
    QByteArray Utf8;
    bool Unchanged = false;
    // No byte above 0x7F, so that no name can fall outside the ASCII rule the parser applies.
    bool Ascii = false;
    // False for UTF-8 text taken as it is without the check of its bytes, which CheckXMLUtf8
    // then makes.
    bool Utf8Checked = true;
    // Why the input cannot be read, empty when it can; FaultOffset counts bytes of FaultText.
    QString Fault;
    QByteArray FaultText;
    qsizetype FaultOffset = 0;
};

// Decodes a document's bytes. Decoded is true for text that was Unicode already (the declared
// encoding is then only checked for its form).
// CheckUtf8 false leaves the check of text that is UTF-8 already to the caller.
TXMLInput DecodeXMLInput(const QByteArray& Data, bool Decoded, bool CheckUtf8 = true);

// The checks of UTF-8 text that need not precede its parse, and so can run beside it: the offset
// of the first byte that does not begin a well-formed sequence (-1 for none), and whether every
// name is ASCII (as XMLNamesAreAscii tells).
struct TXMLUtf8Check {
    std::ptrdiff_t Invalid = -1;
    bool AsciiNames = false;
};
TXMLUtf8Check CheckXMLUtf8(const char* Text, std::size_t Size);

// How the checks of bytes below run: with the widest instructions the machine has, with those of
// sixteen bytes, or byte by byte. Every way gives the same answer; they are there to be compared.
enum class TXMLCheckWay { Widest, Sixteen, Plain };

// The offset of the first byte of Text that does not begin a well-formed UTF-8 sequence (-1 for
// none), and whether no byte is above 0x7F.
std::ptrdiff_t XMLInvalidUtf8(
    const char* Text, std::size_t Size, bool& Ascii, TXMLCheckWay Way = TXMLCheckWay::Widest);

// Whether UTF-8 text certainly holds bytes above 0x7F only in character data, attribute values,
// comments, CDATA sections and processing instructions after their target, so that every name in
// it is ASCII; false when unsure (a document type declaration, markup that is not well-formed).
bool XMLNamesAreAscii(const char* Text, std::size_t Size, TXMLCheckWay Way = TXMLCheckWay::Widest);

// Empty when a declaration's version ("1." followed by digits) may be written, else why not.
QString XMLVersionFault(const QString& Version);
// Empty when Name is an encoding name of the XML rule, else why not.
QString XMLEncodingFault(const QString& Name);
