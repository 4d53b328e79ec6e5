/*
 * Locks a script together with a password into one Base64 line and reads it back. LockScript
 * escapes the password, joins it to the script with "#", encrypts under the script key and
 * Base64-encodes the result. The other routines reverse this through Decode and split the plain
 * text at its first "#". The checking routines turn any decoding failure into an empty text or
 * false instead of raising.
 */
#include "infrastructure/cipher/qzScriptTools.h"

#include "foundation/qzStringsCore.h"
#include "infrastructure/cipher/qzCipher.h"
#include "infrastructure/cipher/qzCipherKeys.h"

namespace {

QByteArray ScriptKey()
{
    return TqzCipherKeys::Get().ScriptKey;
}

// The plain text of a secured script; raises what the decoding raises.
QByteArray Decode(const QByteArray& Script)
{
    return TqzCipher::DecodeString(TqzBase64::Base64ToStr(Script), ScriptKey());
}

} // namespace

QByteArray TqzScriptTools::LockScript(const QByteArray& Script, const QByteArray& Password)
{
    QByteArray password = Password;
    // With the password's own "#" escaped, the first "#" of the plain text is the separator; for
    // the password "a#b" the plain text begins "a&num;b#".
    password.replace("#", "&num;");
    // Without the Format flag no line breaks are added, so the locked script stays a single line.
    return TqzBase64::StrToBase64(TqzCipher::EncodeString(password + '#' + Script, ScriptKey()), false);
}

QByteArray TqzScriptTools::UnlockScript(const QByteArray& Script, bool Secured)
{
    // An empty secured script is handed back as it is and never decoded.
    if (!Secured || Script.isEmpty())
        return Script;
    QByteArray plain;
    try {
        plain = Decode(Script);
    } catch (const std::exception&) {
        // A script that cannot be decrypted is no script: its bytes are never given out as one.
        return {};
    }
    const qsizetype hash = plain.indexOf('#');
    // Only the first "#" splits, so a script that itself contains "#" comes back whole; a plain
    // text with no "#" is given back entire.
    return hash < 0 ? plain : plain.mid(hash + 1);
}

bool TqzScriptTools::VerifySecuredScript(const QByteArray& Script)
{
    try {
        Decode(Script);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QByteArray TqzScriptTools::GetScriptPassword(const QByteArray& Script)
{
    try {
        const QByteArray plain = Decode(Script);
        const qsizetype hash = plain.indexOf('#');
        if (hash < 0)
            return {};
        // Reverses the escaping done in LockScript, giving back the password exactly as it was
        // passed.
        return plain.left(hash).replace("&num;", "#");
    } catch (const std::exception&) {
        return {};
    }
}

bool TqzScriptTools::IsScriptProtected(const QByteArray& Script)
{
    try {
        const QByteArray plain = Decode(Script);
        // "> 0" rather than ">= 0": a script locked with an empty password starts with "#" and
        // counts as unprotected.
        return plain.indexOf('#') > 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool TqzScriptTools::IsT4Script(const QString& Script)
{
    // Any line break, CR LF, LF or CR alone, makes it a script of several lines.
    return !Script.contains(u'\r') && !Script.contains(u'\n') && Script.size() > 2 && Script[0] == u'/'
        && Script[1] != u'/';
}

int TqzScriptTools::GetSourceLineFromException(const QString& Msg)
{
    const qsizetype at = UpperCaseW(Msg).indexOf(QStringLiteral("SOURCE POSITION"));
    if (at < 0)
        return -1;
    // Moves past the marker, then past the first ":" after it; if there is no ":", indexOf gives
    // -1, the text is left as it is and the number read below fails, giving -1.
    QString rest = Msg.mid(at + 1);
    rest = rest.mid(rest.indexOf(u':') + 1);
    rest = rest.trimmed();
    const qsizetype comma = rest.indexOf(u',');
    bool ok = false;
    // For "Source position: 12, 5" the trimmed rest is "12, 5", the part before the comma is "12"
    // and the result is 12; without a comma the whole rest must be a number.
    const int line = (comma < 0 ? rest : rest.left(comma)).toInt(&ok);
    return ok ? line : -1;
}
