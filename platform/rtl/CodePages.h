#pragma once

#include <QByteArray>
#include <QString>

// The Windows "ANSI" code page of the system (Windows-1252) and its "OEM" code page (850).
constexpr int CP_ACP_1252 = 1252;
constexpr int CP_OEM_850 = 850;
constexpr int CP_UTF8 = 65001;

// 8-bit text of the given code page to UTF-16; every byte maps to one character.
// Raises EArgumentException for a code page this layer does not know.
QString CodePageToUnicode(const QByteArray& Bytes, int CodePage);
// UTF-16 to 8-bit text of the given code page; a character the code page lacks becomes "?".
QByteArray UnicodeToCodePage(const QString& Text, int CodePage);

// Shorthands for the ANSI (Windows-1252) and OEM (850) code pages.
QString AnsiToUnicode(const QByteArray& Bytes);
QByteArray UnicodeToAnsi(const QString& Text);
QString OemToUnicode(const QByteArray& Bytes);
QByteArray UnicodeToOem(const QString& Text);

// One byte of Windows-1252 as its UTF-16 unit, and back (false when the unit has no byte).
char16_t AnsiCharToUnicode(unsigned char Byte);
bool UnicodeCharToAnsi(char16_t Unit, unsigned char& Byte);
