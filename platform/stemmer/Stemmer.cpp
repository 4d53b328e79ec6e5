/*
 * Wraps the Snowball stemming library. TStemmer maps a language to a Snowball algorithm name and
 * opens a UTF-8 stemmer for it in its constructor, freeing it in its destructor. Stem encodes the
 * word as UTF-8 into a buffer kept between calls, hands it to the library and decodes the result.
 * TAnsiStemmer converts 8-bit ANSI text to Unicode, stems it through an inner TStemmer and
 * converts the stem back.
 */
#include "platform/stemmer/Stemmer.h"

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Utf.h"

#include <libstemmer.h>

namespace {

const char* AlgorithmOf(TStemmerLanguage language)
{
    switch (language) {
    case slEnglish:
        return "english";
    case slFrench:
        return "french";
    case slSpanish:
        return "spanish";
    case slItalian:
        return "italian";
    case slHungarian:
        return "hungarian";
    case slDanish:
        return "danish";
    case slFinnish:
        return "finnish";
    case slNorwegian:
        return "norwegian";
    case slPorter:
        return "porter";
    case slPortuguese:
        return "portuguese";
    case slRomanian:
        return "romanian";
    case slRussian:
        return "russian";
    case slSwedish:
        return "swedish";
    case slGerman:
        return "german";
    }
    // Reached only for a value outside the enum; the constructor turns the null into EStemmer.
    return nullptr;
}

} // namespace

TStemmer::TStemmer(TStemmerLanguage Language)
    : FLanguage(Language)
{
    const char* algorithm = AlgorithmOf(Language);
    if (!algorithm)
        throw EStemmer(QStringLiteral("no stemmer for language %1").arg(static_cast<int>(Language)));
    // The encoding must match what Stem feeds in (UTF-8); the library gives null when it lacks
    // this algorithm and encoding pair.
    FStemmer = sb_stemmer_new(algorithm, "UTF_8");
    if (!FStemmer)
        throw EStemmer(
            QStringLiteral("the stemmer \"%1\" is not available").arg(QString::fromLatin1(algorithm)));
}

TStemmer::~TStemmer()
{
    sb_stemmer_delete(FStemmer);
}

QString TStemmer::Stem(const QString& Word)
{
    // An upper bound on the UTF-8 bytes for this many UTF-16 units. The buffer only grows, so
    // later words reuse it.
    const qsizetype most = FEncoder.requiredSpace(Word.size());
    if (FBuffer.size() < most)
        FBuffer.resize(most);
    char* const begin = FBuffer.data();
    // The length passed on is end - begin, not the buffer's size, since the buffer may be longer
    // than this word.
    const char* const end = FEncoder.appendToBuffer(begin, Word);
    const sb_symbol* stem
        = sb_stemmer_stem(FStemmer, reinterpret_cast<const sb_symbol*>(begin), static_cast<int>(end - begin));
    if (!stem)
        throw EStemmer(QStringLiteral("the stemmer ran out of memory"));
    // The stem lies in the stemmer's own memory and its length comes from sb_stemmer_length; it is
    // decoded into a new QString here.
    return Utf8ToUnicode(QByteArrayView(reinterpret_cast<const char*>(stem), sb_stemmer_length(FStemmer)));
}

TAnsiStemmer::TAnsiStemmer(TStemmerLanguage Language)
    : FStemmer(Language)
{
}

QByteArray TAnsiStemmer::Stem(const QByteArray& Word)
{
    // Both conversions go through the ANSI code page, so the stem comes back in the same 8-bit
    // encoding as the word.
    return UnicodeToAnsi(FStemmer.Stem(AnsiToUnicode(Word)));
}
