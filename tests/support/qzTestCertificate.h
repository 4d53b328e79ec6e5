#pragma once

#include "qzTestWait.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>

// A self-signed certificate and its key, valid for 127.0.0.1, ::1 and localhost, made by "openssl req"
// in a temporary folder that goes with the object. The certificate is its own CA: a client that trusts
// the certificate file verifies the peer without relaxing anything. A pass phrase encrypts the key.
class TTestCertificate {
public:
    explicit TTestCertificate(
        const QString& CommonName = QStringLiteral("localhost"), const QByteArray& PassPhrase = QByteArray())
    {
        if (!FDir.isValid())
            throw std::runtime_error("no temporary folder for the test certificate");
        FCertFile = FDir.filePath(QStringLiteral("cert.pem"));
        FKeyFile = FDir.filePath(QStringLiteral("key.pem"));
        QStringList args { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-sha256"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
            QStringLiteral("/CN=") + CommonName, QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost"), QStringLiteral("-keyout"),
            FKeyFile, QStringLiteral("-out"), FCertFile };
        if (PassPhrase.isEmpty())
            args << QStringLiteral("-nodes");
        else
            args << QStringLiteral("-passout") << QStringLiteral("pass:") + QString::fromLatin1(PassPhrase);
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), args);
        if (!openssl.waitForFinished(qztest::LongWaitMs) || openssl.exitStatus() != QProcess::NormalExit
            || openssl.exitCode() != 0)
            throw std::runtime_error("openssl req failed: " + openssl.readAll().toStdString());
    }

    QString Folder() const { return FDir.path(); }
    QString CertFile() const { return FCertFile; }
    QString KeyFile() const { return FKeyFile; }

private:
    QTemporaryDir FDir;
    QString FCertFile;
    QString FKeyFile;
};
