#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Items of a request: "name=value" each.
using TComRes = std::vector<QByteArray>;

// One item of a parsed answer.
struct TComPart {
    QByteArray Param; // the name upper-cased
    QByteArray OrgParam; // the name as received
    QByteArray Value;
};
using TComResExt = std::vector<TComPart>;

struct TServer {
    bool Active = false;
    QString Host;
    int Port = 0;
};

struct TServerList {
    std::vector<TServer> Server;
    bool Rotate = false;
    int ActId = 0;
};

// Tagged request and answer messages over TCP: "<TYPE><enc=...><comp=...><item>...</TYPE>".
class TqzComTools final {
public:
    TqzComTools() = delete;

    static bool AddComParam(const QByteArray& Param, const QByteArray& Value, TComRes& ComList);
    // Raises Exception "file not found" or "file stream error".
    static bool AddObjectComParam(const QString& filename, TComRes& ComList);
    static bool AddObjectContentComParam(
        const QString& filename, const QByteArray& content, TComRes& ComList);
    // Replaces the items of ComList by their compressed and Base64 forms as asked; compression
    // implies encoding.
    static QByteArray BuiltComString(const QByteArray& ComTyp, bool encode, bool compress, TComRes& ComList);

    static bool ParseComAnswer(
        const QByteArray& Request, QByteArray& ComTyp, TComResExt& ComList, bool ParseParVal);
    static QByteArray GetComType(const QByteArray& Request);

    static QByteArray GetComParam(const TComResExt& ComList, const QByteArray& Param);
    static QByteArray GetComParamExt(
        const TComResExt& ComList, const QByteArray& Param, const QByteArray& Default);
    static int GetComParamId(const TComResExt& ComList, const QByteArray& Param);
    static int GetComParamSize(const TComResExt& ComList, const QByteArray& Param);
    static bool ComParamExists(const TComResExt& ComList, const QByteArray& Param);
    static int GetFreeComParam(const TComResExt& ComList);
    static QByteArray GetComListParamExt(
        const TComRes& ComList, const QByteArray& Param, const QByteArray& Default);

    // ConWait bounds connecting and sending, ResWait each wait for answer data (milliseconds).
    static bool AskServer(const QString& Server, int Port, int ConWait, int ResWait, const QByteArray& Quest,
        QByteArray& ComTyp, TComResExt& comres);
    // Tries each active server at most once; a server that fails with an error or answers more than
    // MaxAnswerSize bytes is marked inactive. With no active server every server is probed and the
    // result is False.
    static bool AskServer(TServerList& ServerList, int ConWait, int ResWait, const QByteArray& Quest,
        QByteArray& ComTyp, TComResExt& comres, int& ServerId);
    // The raw answer in ComText.
    static bool AskServer(const QString& Server, int Port, int ConWait, int ResWait, const QByteArray& Quest,
        QByteArray& ComText);

    // The longest answer read (64 MiB unless set); a longer answer fails the exchange.
    static qsizetype MaxAnswerSize();
    static void SetMaxAnswerSize(qsizetype Value);
};
