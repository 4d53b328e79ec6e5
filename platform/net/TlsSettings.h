#pragma once

#include <QByteArray>
#include <QString>

// TLS settings shared by the HTTP client and server (OpenSSL through libcurl and Boost.Asio).

enum class TTlsVersion { SSLv2, SSLv23, SSLv3, TLSv1, TLSv1_1, TLSv1_2 };
enum class TTlsMode { Unassigned, Client, Server, Both };

struct TTlsSettings {
    bool Active = false;
    QString CertFile;
    QString KeyFile;
    QString RootCertFile;
    QByteArray CipherList;
    // The version asked for; TLS 1.2 is the least ever used whatever this says.
    TTlsVersion Version = TTlsVersion::TLSv1_1;
    TTlsMode Mode = TTlsMode::Server;
    bool VerifyPeer = false;
    bool FailIfNoPeerCert = false;
    bool VerifyClientOnce = false;
    int VerifyDepth = 0;
    QByteArray VerifyDirs;
    // The key file's pass phrase, already decoded.
    QByteArray Password;
};
