// A translator must see the texts of every language the editor lists: a word of each script is laid
// out through the font fallback that Qt uses on screen and must get a real glyph for every
// character, never the missing-glyph box (glyph 0 of a font).

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

struct ScriptSample {
    const char* Script;
    const char* Word; // UTF-8
};

const ScriptSample kSamples[] = {
    { "Latin", "Übersetzung čeština łódź" },
    { "Cyrillic", "Перевод Українська" },
    { "Greek", "Μετάφραση" },
    { "Arabic", "ترجمة فارسی" },
    { "Hebrew", "תרגום" },
    { "Devanagari", "अनुवाद" },
    { "Thai", "การแปล" },
    { "CJK", "翻译 翻訳" },
    { "Hangul", "번역 한국어" },
    { "Georgian", "თარგმანი" },
    { "Armenian", "Թարգմանություն" },
    { "Bengali", "অনুবাদ" },
    { "Tamil", "மொழிபெயர்ப்பு" },
    { "Ethiopic", "ትርጉም" },
};

// The glyph runs of Text laid out in Font on one line.
QList<QGlyphRun> LayOut(const QString& Text, const QFont& Font)
{
    QTextLayout layout(Text, Font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(10000);
    layout.endLayout();
    return layout.glyphRuns();
}

} // namespace

TEST(ScriptFonts, EveryScriptOfTheLanguageListHasGlyphs)
{
    // The application's default font and the font the editor's windows ask for.
    const QFont fonts[] = { QFont(), QFont(QStringLiteral("Segoe UI"), 8) };
    for (const QFont& font : fonts) {
        for (const ScriptSample& sample : kSamples) {
            const QString word = QString::fromUtf8(sample.Word);
            SCOPED_TRACE(std::string(sample.Script) + " in " + font.family().toStdString());
            const QList<QGlyphRun> runs = LayOut(word, font);
            ASSERT_FALSE(runs.isEmpty());
            qsizetype glyphs = 0;
            for (const QGlyphRun& run : runs) {
                const QRawFont raw = run.rawFont();
                for (quint32 index : run.glyphIndexes()) {
                    EXPECT_NE(index, 0u) << "missing glyph in font " << raw.familyName().toStdString();
                    ++glyphs;
                }
            }
            EXPECT_GT(glyphs, 0);
            // Every letter is covered by a font that the fallback can reach.
            for (QChar c : word) {
                if (c.isLetter() && !c.isSurrogate()) {
                    bool covered = false;
                    for (const QGlyphRun& run : runs)
                        covered = covered || run.rawFont().supportsCharacter(c);
                    EXPECT_TRUE(covered) << "U+" << std::hex << unsigned(c.unicode());
                }
            }

            // Drawn, the word leaves ink.
            QImage image(600, 60, QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(
                    QRect(0, 0, image.width(), image.height()), Qt::AlignLeft | Qt::AlignVCenter, word);
            }
            int ink = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    ink += qGray(image.pixel(x, y)) < 128;
            EXPECT_GT(ink, 20);
        }
    }
}
