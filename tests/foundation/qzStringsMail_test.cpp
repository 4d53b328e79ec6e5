/*
 * Checks the mail decoding helpers: a quoted-printable decoder with a limited set of escapes, a
 * full quoted-printable decoder, and HtmlToText. The last test runs HtmlToText on a page whose
 * style sheets point at a FIFO and whose images point at an endless device. It waits with a
 * timeout, so any loading of referenced content shows up as a failure instead of a hang.
 */
#include "foundation/qzStrings.h"
#include "qzTestWait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

TEST(qzStringsMail, QuotedPrintableSimpleDecodesKnownEscapesOnly)
{
    struct Case {
        const char* name;
        QByteArray input;
        QByteArray expected;
    };
    // The =0D=0A pair vanishes, and escapes outside the decoder's set, such as =41, stay as
    // written. "=3D80" shows the decoded = joining the next two characters into a second escape.
    const Case cases[] = {
        { "umlauts and controls", "Gr=FC=DFe=20aus=0D=0ABerlin",
            "Gr\xFC\xDF"
            "e ausBerlin" },
        { "lower-case escapes", "a=3db=2cc=2ed=7ee=fc", "a=b,c.d~e\xFC" },
        { "other escapes kept", "a=41b", "a=41b" },
        { "code after code", "=3D80", "\x80" },
        { "soft line break", "line=\r\nnext", "linenext" },
        { "lone equals at the end", "end=", "end=" },
        { "equals and one digit at the end", "end=4", "end=4" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzStrings::ReplaceQuotedPrintableSimple(c.input), c.expected);
    }
}

TEST(qzStringsMail, QuotedPrintableDecodesEveryEscape)
{
    struct Case {
        const char* name;
        QByteArray input;
        QByteArray expected;
    };
    // Unlike the simple decoder, any hex escape is decoded, and soft breaks of CR LF, LF or CR are
    // removed. Decoded output is not read a second time.
    const Case cases[] = {
        { "plain escape", "a=41b", "aAb" },
        { "lower-case digits", "=e4=3d", "\xE4=" },
        { "soft breaks of every kind", "line=\r\nnext=\nmore=\rend", "linenextmoreend" },
        { "control code", "a=00b", QByteArray("a\0b", 3) },
        { "equals at the very end", "end=", "end=" },
        { "equals and one character at the end", "end=A", "end=A" },
        { "not hexadecimal", "a=G1b", "a=G1b" },
        { "decoded equals is not read again", "=3D41", "=41" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzStrings::ReplaceQuotedPrintable(c.input), c.expected);
    }
}

TEST(qzStringsMail, HtmlToTextGivesVisibleText)
{
    EXPECT_EQ(
        TqzStrings::HtmlToText(QStringLiteral("<p>Hello <b>World</b></p>")), QStringLiteral("Hello World"));
    // Paragraphs are separated by CR LF, and a non-breaking space entity becomes a plain blank.
    EXPECT_EQ(TqzStrings::HtmlToText(QStringLiteral("<p>one</p><p>two&nbsp;three</p>")),
        QStringLiteral("one\r\ntwo three"));
    EXPECT_EQ(TqzStrings::HtmlToText(QString()), QString());
}

// A script, an image of a device that never ends and an external style sheet that is a pipe
// without a writer: reading either would block, so the conversion runs beside a watchdog.
TEST(qzStringsMail, HtmlToTextLoadsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("sheet.css"));
    // Opening a FIFO for reading blocks until a writer opens it, so any attempt to load the style
    // sheet would hang the conversion.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString html = QStringLiteral(
        "<html><head><title>T</title><link rel=\"stylesheet\" href=\"%1\">"
        "<link rel=\"stylesheet\" href=\"file://%1\"><style>@import url(%1);</style>"
        "<script>document.write('hidden');</script></head>"
        "<body><p>Before<img src=\"/dev/zero\">After</p><img src=\"file:///dev/zero\" width=\"10\">"
        "<script type=\"text/javascript\">var x = 'secret';</script><p>End</p></body></html>")
                             .arg(pipe);
    // The conversion runs on its own thread, so the test thread can stop waiting after LongWait.
    auto conversion = std::async(std::launch::async, [&html] { return TqzStrings::HtmlToText(html); });
    if (conversion.wait_for(qztest::LongWait) != std::future_status::ready) {
        ADD_FAILURE() << "the conversion reads what the document refers to";
        // Give the blocked reader an end so that the test can finish.
        const int fd = open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
    }
    const QString text = conversion.get();
    // Images add neither text nor a replacement character, and the title and script contents are
    // left out.
    EXPECT_EQ(text, QStringLiteral("BeforeAfter\r\nEnd"));
    EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter));
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    EXPECT_FALSE(text.contains(QStringLiteral("hidden")));
}
