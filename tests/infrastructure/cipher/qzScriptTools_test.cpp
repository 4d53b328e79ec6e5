/*
 * Checks script locking: a locked script is a single line that hides the source, unlocks to it
 * only when asked, carries its password and reports whether it is protected, which an empty
 * password makes it not. A cut or foreign text unlocks to nothing and fails every check. Also
 * checks which texts count as T4 scripts and how a line number is read from an error message.
 */
#include "infrastructure/cipher/qzScriptTools.h"

#include <gtest/gtest.h>

TEST(TqzScriptTools, LockAndUnlock)
{
    struct Case {
        const char* Name;
        QByteArray Script;
        QByteArray Password;
        bool Protected;
    };
    // Cases put '#' in both password and script, leave the password empty, and use a single
    // non-ASCII byte as the password.
    for (const Case& c : {
             Case { "plain", "x := 1;\r\ny := 2;", "secret", true },
             Case { "hash in password and script", "s := '#1'; // #2", "pa#ss##", true },
             Case { "empty password", "run()", "", false },
             Case { "umlauts", "t := '\xc3\xa4';", "\xe4", true },
         }) {
        SCOPED_TRACE(c.Name);
        const QByteArray locked = TqzScriptTools::LockScript(c.Script, c.Password);
        EXPECT_FALSE(locked.contains('\n'));
        EXPECT_FALSE(locked.contains(c.Script));
        EXPECT_EQ(TqzScriptTools::UnlockScript(locked, true), c.Script);
        // With false the text is returned untouched, still locked.
        EXPECT_EQ(TqzScriptTools::UnlockScript(locked, false), locked);
        EXPECT_EQ(TqzScriptTools::GetScriptPassword(locked), c.Password);
        EXPECT_EQ(TqzScriptTools::IsScriptProtected(locked), c.Protected);
        EXPECT_TRUE(TqzScriptTools::VerifySecuredScript(locked));
    }
}

TEST(TqzScriptTools, DamagedScriptsUnlockToNothing)
{
    const QByteArray locked = TqzScriptTools::LockScript("delete everything", "pw");
    // A locked text with its last six characters cut, plain prose, and a short valid Base64 text.
    for (const QByteArray& damaged :
        { locked.left(locked.size() - 6), QByteArray("not a secured script"), QByteArray("QUJD") }) {
        SCOPED_TRACE(damaged.toStdString());
        EXPECT_EQ(TqzScriptTools::UnlockScript(damaged, true), "");
        EXPECT_FALSE(TqzScriptTools::VerifySecuredScript(damaged));
        EXPECT_EQ(TqzScriptTools::GetScriptPassword(damaged), "");
        EXPECT_FALSE(TqzScriptTools::IsScriptProtected(damaged));
    }
    EXPECT_EQ(TqzScriptTools::UnlockScript("", true), "");
}

TEST(TqzScriptTools, T4ScriptsAndSourceLines)
{
    struct T4Case {
        QString Script;
        bool Expected;
    };
    // A T4 script starts with one '/', has no second '/' right after it, is at least three
    // characters long and holds no CR or LF anywhere.
    for (const T4Case& c : { T4Case { "/a/b", true }, T4Case { "/ab", true }, T4Case { "//comment", false },
             T4Case { "/a", false }, T4Case { "/a\r\nb", false }, T4Case { "/a\nb", false },
             T4Case { "/a\rb", false }, T4Case { "/ab\n", false }, T4Case { "a/b", false },
             T4Case { "", false } }) {
        SCOPED_TRACE(c.Script.toStdString());
        EXPECT_EQ(TqzScriptTools::IsT4Script(c.Script), c.Expected);
    }
    struct LineCase {
        QString Msg;
        int Expected;
    };
    // The marker "source position:" matches case-insensitively, blanks after it are skipped, and
    // the number before any comma is the line; anything else gives -1.
    for (const LineCase& c : { LineCase { "Error at Source position: 12,5", 12 },
             LineCase { "error at source position:  7", 7 }, LineCase { "Error at line 12", -1 },
             LineCase { "Source position: x,1", -1 }, LineCase { "", -1 } }) {
        SCOPED_TRACE(c.Msg.toStdString());
        EXPECT_EQ(TqzScriptTools::GetSourceLineFromException(c.Msg), c.Expected);
    }
}
