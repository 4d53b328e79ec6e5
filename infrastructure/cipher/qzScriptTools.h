#pragma once

#include <QByteArray>
#include <QString>

// Scripts locked together with a password into one line of text (Base64 of the DES string
// encoding under the script key of: the password with "#" written "&num;", "#", the script).
class TqzScriptTools final {
public:
    TqzScriptTools() = delete;

    // Raises the DES errors of the encoding.
    static QByteArray LockScript(const QByteArray& Script, const QByteArray& Password);
    // With Secured, the script of a secured script (the empty text when it cannot be decrypted);
    // otherwise Script unchanged.
    static QByteArray UnlockScript(const QByteArray& Script, bool Secured);
    static bool VerifySecuredScript(const QByteArray& Script);
    static QByteArray GetScriptPassword(const QByteArray& Script);
    static bool IsScriptProtected(const QByteArray& Script);
    // One line, longer than two characters, starting with a single "/".
    static bool IsT4Script(const QString& Script);
    // The line number after "Source position:" in a script engine's message; -1 when there is none.
    static int GetSourceLineFromException(const QString& Msg);
};
