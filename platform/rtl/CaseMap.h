#pragma once

#include <QByteArray>
#include <QString>

// The one case mapping of the system: every UTF-16 unit by its simple Unicode case mapping, so the
// length never changes ("ß" stays "ß"; surrogates are left alone). 8-bit text is Windows-1252 and is
// mapped byte by byte through the same rule, keeping a byte whose mapped character has no byte.
QString WideUpperCase(const QString& S);
QString WideLowerCase(const QString& S);
QByteArray AnsiUpperCase(const QByteArray& S);
QByteArray AnsiLowerCase(const QByteArray& S);

// Only "a" to "z" mapped, as the run-time library's UpperCase does.
QString AsciiUpperCase(const QString& S);

QChar WideUpperChar(QChar C);
char AnsiUpperChar(char C);

// Ordinal comparisons (<0, 0, >0); the Text forms compare the upper-cased units.
int WideCompareStr(const QString& S1, const QString& S2);
int WideCompareText(const QString& S1, const QString& S2);
bool WideSameText(const QString& S1, const QString& S2);
int AnsiCompareStr(const QByteArray& S1, const QByteArray& S2);
int AnsiCompareText(const QByteArray& S1, const QByteArray& S2);
bool AnsiSameText(const QByteArray& S1, const QByteArray& S2);
