#pragma once

#include <QByteArray>
#include <QString>

// MD5 digests (RFC 1321) as 32 upper-case hexadecimal digits, by libcrypto where it offers MD5 and by
// our own transform where it does not (a FIPS build); the self test runs on the code in use.
class TqzMD5 final {
public:
    TqzMD5() = delete;

    // Digest of BufSize bytes at Buffer; raises for a negative size or a missing buffer.
    static QByteArray GetMD5(const void* Buffer, int BufSize);
    // Digest of Text's bytes; runs the self test first.
    static QByteArray GetMD5FromString(const QByteArray& Text);
    // Digest of a file's bytes; runs the self test first and raises "file <name> not found".
    static QByteArray GetMD5FromFile(const QString& FileName);
    static bool MD5SelfTest();
};

// The digest by our own transform, as builds without libcrypto's MD5 compute it.
QByteArray qzMD5WithOwnCode(const QByteArray& Data);

// Start-up check of the unit: false with the message to stop the program with.
bool qzMD5Initialization(QString& Message);
