#pragma once

#include <QByteArray>
#include <QList>

// The keys, pass keys and tables of the text encodings and of secured scripts. Each is a registry
// value under HKEY_LOCAL_MACHINE "SOFTWARE\tevra\System\Cipher\" with a default of its own, read
// once per process. Installations that exchange encoded texts must hold the same values.
struct TqzCipherKeys {
    QByteArray AccessId; // "AccessId": the access constant the key routines ask for
    QByteArray LogonKey; // "LogonKey"
    QByteArray PrivateKey; // "PrivateKey"
    QByteArray MegaKey; // "MegaKey"
    QByteArray ServiceKey; // "ServiceKey"
    QByteArray InternalKey; // "InternalKey"
    QByteArray CommonEncryptionKey; // "CommonEncryptionKey": 16 characters
    QByteArray CommonSecurityKey; // "CommonSecurityKey": 67 characters
    QByteArray ScriptKey; // "ScriptKey": 16 decimal digits
    // "RVQEncodingAlphabet": 71 different characters.
    QByteArray RVQEncodingAlphabet;
    // "RVQPlainAlphabet": 71 entries of one or two bytes (UTF-8 text), separated by "|".
    QList<QByteArray> RVQPlainAlphabet;
    // "RVQShiftRows": ten rows of eight decimal digits, separated by ",".
    QList<QByteArray> RVQShiftRows;

    static const TqzCipherKeys& Get();
    // The values as they stand in the registry now (Get keeps the first reading).
    static TqzCipherKeys Read();
    // One text value under the key of these settings as it stands now; Default when it is missing,
    // empty or unreadable.
    static QString ReadSetting(const QString& Name, const QString& Default);
};
