#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every exception the system raises; Message holds the system's text.
class Exception : public std::exception {
public:
    explicit Exception(const QString& Msg);
    ~Exception() override;

    const QString& Message() const { return FMessage; }
    void SetMessage(const QString& Value);
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// The message of the exception being handled ("unknown error" for one that carries none); call it
// inside a catch block only.
QString CurrentExceptionMessage();

// Declares a descendant that only narrows the type.
#define QZ_DECLARE_EXCEPTION(Name, Base)                                                                     \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
    };

QZ_DECLARE_EXCEPTION(EConvertError, Exception)
QZ_DECLARE_EXCEPTION(EListError, Exception)
QZ_DECLARE_EXCEPTION(EStringListError, EListError)
QZ_DECLARE_EXCEPTION(EArgumentException, Exception)
QZ_DECLARE_EXCEPTION(EOSError, Exception)
QZ_DECLARE_EXCEPTION(EInOutError, Exception)
QZ_DECLARE_EXCEPTION(EAbort, Exception)
QZ_DECLARE_EXCEPTION(EDatabaseError, Exception)
QZ_DECLARE_EXCEPTION(EOleException, Exception)
QZ_DECLARE_EXCEPTION(EMathError, Exception)
QZ_DECLARE_EXCEPTION(EInvalidOp, EMathError)
QZ_DECLARE_EXCEPTION(EInvalidCast, Exception)

// Trimming removes every character up to U+0020 (controls included) at the named ends.
QString Trim(const QString& S);
QString TrimLeft(const QString& S);
QString TrimRight(const QString& S);
QByteArray Trim(const QByteArray& S);
QByteArray TrimLeft(const QByteArray& S);
QByteArray TrimRight(const QByteArray& S);
