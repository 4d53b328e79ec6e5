#pragma once

#include "platform/rtl/SysUtils.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

struct sb_stemmer;

// The languages with a stemmer; slPorter is English by Porter's original algorithm.
enum TStemmerLanguage : int {
    slEnglish,
    slFrench,
    slSpanish,
    slItalian,
    slHungarian,
    slDanish,
    slFinnish,
    slNorwegian,
    slPorter,
    slPortuguese,
    slRomanian,
    slRussian,
    slSwedish,
    slGerman,
};

// Raised when a stemmer cannot be made or runs out of memory.
class EStemmer : public Exception {
public:
    using Exception::Exception;
};

// Reduces words of one language to their stems (Snowball algorithms). An object is not thread-safe:
// make one per thread or per call.
class TStemmer {
public:
    explicit TStemmer(TStemmerLanguage Language);
    ~TStemmer();
    TStemmer(const TStemmer&) = delete;
    TStemmer& operator=(const TStemmer&) = delete;

    TStemmerLanguage Language() const { return FLanguage; }
    // The stem of one word, which is expected in lower case.
    QString Stem(const QString& Word);

private:
    TStemmerLanguage FLanguage;
    sb_stemmer* FStemmer = nullptr;
    QStringEncoder FEncoder { QStringEncoder::Utf8 };
    QByteArray FBuffer; // the word as UTF-8, kept between calls
};

// The same on 8-bit text in the ANSI code page (Windows-1252).
class TAnsiStemmer {
public:
    explicit TAnsiStemmer(TStemmerLanguage Language);
    TStemmerLanguage Language() const { return FStemmer.Language(); }
    QByteArray Stem(const QByteArray& Word);

private:
    TStemmer FStemmer;
};
