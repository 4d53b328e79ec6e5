/*
 * Exercises TqzInternedStrings::Intern. Equal texts come back sharing one character buffer, which
 * stays valid after the caller's own string is cleared and squeezed and is zero-terminated. A null
 * string stays null.
 */
#include "foundation/qzInternedStrings.h"

#include <gtest/gtest.h>

TEST(TqzInternedStrings, EqualTextsShareOneCopyThatOutlivesTheOriginals)
{
    // toLower builds the text at run time, so the first call does not get a literal's buffer.
    QString first = QStringLiteral("FORM1.TBUTTON.OK").toLower();
    const QString interned = TqzInternedStrings::Intern(first);
    const QString again = TqzInternedStrings::Intern(QStringLiteral("form1.tbutton.ok"));
    first.clear();
    first.squeeze();
    EXPECT_EQ(interned, QStringLiteral("form1.tbutton.ok"));
    EXPECT_EQ(interned.constData(), again.constData());
    // The zero after the last character lets the buffer be read as a terminated string.
    EXPECT_EQ(interned.constData()[interned.size()], QChar(0));

    // A copy that is changed gets characters of its own.
    QString changed = interned;
    // Writing to a copy detaches it under QString's copy-on-write, so the interned text stays
    // unchanged.
    changed[0] = QLatin1Char('F');
    EXPECT_EQ(
        TqzInternedStrings::Intern(QStringLiteral("form1.tbutton.ok")), QStringLiteral("form1.tbutton.ok"));
    EXPECT_EQ(changed, QStringLiteral("Form1.tbutton.ok"));

    EXPECT_TRUE(TqzInternedStrings::Intern(QString()).isNull());
    EXPECT_NE(
        TqzInternedStrings::Intern(QStringLiteral("a")), TqzInternedStrings::Intern(QStringLiteral("b")));
}
