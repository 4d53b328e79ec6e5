/*
 * Builds, sends and parses requests of a tag-framed text protocol over TCP. The Add methods fill a
 * request as a list of "name=value" items, and BuiltComString wraps it as
 * "<TYPE><enc=…><comp=…><item>…</TYPE>", optionally compressing and base64-encoding each item. Ask
 * sends it and reads until the answer closes with the tag it opened with, a wait runs out, or the
 * process-wide size cap is passed. ParseComAnswer then checks the closing tag and decodes the
 * items into TComPart entries, which the GetComParam methods find by upper-cased name. The
 * server-list AskServer fails over between active servers and probes them all when none stays
 * active.
 */
#include "infrastructure/network/qzComTools.h"

#include "foundation/qzConversion.h"
#include "foundation/qzStringsCompress.h"
#include "foundation/qzStringsCore.h"
#include "infrastructure/cipher/qzCipher.h"
#include "platform/net/TcpClient.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/SysUtils.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {

// The answer cap shared by every exchange, 64 MiB unless changed; Ask loads it once at the start.
std::atomic<qsizetype> maxAnswerSize { qsizetype(64) * 1024 * 1024 };

// Bytes per Send and Receive call.
constexpr qsizetype ComPieceSize = 10000;

QByteArray UpperA(const QByteArray& s)
{
    // Case is changed through Unicode so letters of the ANSI code page are converted too.
    return UnicodeToAnsi(UpperCaseW(AnsiToUnicode(s)));
}

QByteArray LowerA(const QByteArray& s)
{
    return UnicodeToAnsi(LowerCaseW(AnsiToUnicode(s)));
}

QByteArray ObjectParam(const QString& filename)
{
    // "Report.PDF" gives "obj(pdf)"; a name without a suffix gives "obj()".
    return "obj(" + UnicodeToAnsi(LowerCaseW(QFileInfo(filename).suffix())) + ")";
}

// "<T ... /T>" has arrived: T being the text between the first character and the first ">", the
// characters before the last one are "/" and T. Only new bytes are searched, so a long answer
// without tags costs one pass.
class AnswerEnd {
public:
    bool Complete(const QByteArray& answer)
    {
        // The first ">" only needs finding once, since the bytes searched earlier held none.
        if (FGt < 0) {
            FGt = answer.indexOf('>', FSearched);
        }
        if (!FLt)
            FLt = answer.indexOf('<', FSearched) >= 0;
        FSearched = answer.size();
        if (FGt < 0 || !FLt)
            return false;
        // For "<ANS><a=1></ANS>" the first ">" is at 4, so closing is "ANS"; last is 15 and start
        // is 11, which holds "/" followed by "ANS". The last byte is not checked here (Ask tests
        // it for ">"), and the comparison is case-sensitive.
        const QByteArrayView closing
            = QByteArrayView(answer).sliced(std::min<qsizetype>(1, FGt), std::max<qsizetype>(FGt - 1, 0));
        const qsizetype last = answer.size() - 1;
        const qsizetype start = last - closing.size() - 1;
        return start >= 0 && answer.at(start) == '/'
            && QByteArrayView(answer).sliced(start + 1, closing.size()) == closing;
    }

private:
    qsizetype FGt = -1;
    bool FLt = false;
    qsizetype FSearched = 0;
};

enum class Exchange { Answered, NoAnswer, Failed };

// One exchange; Failed for errors (connection, socket, an answer over the cap), NoAnswer for a
// server that accepted but gave no whole answer.
Exchange Ask(
    const QString& server, int port, int conWait, int resWait, const QByteArray& quest, QByteArray& answer)
{
    answer.clear();
    try {
        // An address is used as given; anything else is resolved as a host name (the resolver reads
        // address texts as themselves, so both go the same way).
        TTcpClient socket;
        socket.Connect(server, port, conWait);
        socket.Send(quest, conWait, ComPieceSize);
        const qsizetype cap = maxAnswerSize.load();
        AnswerEnd end;
        while (!end.Complete(answer)) {
            // A wait longer than resWait ends reading with whatever has arrived.
            if (!socket.WaitReadable(resWait))
                break;
            const QByteArray piece = socket.Receive(ComPieceSize);
            // An empty piece is taken to mean the peer has closed.
            if (piece.isEmpty())
                break;
            answer += piece;
            // Over the cap, the partial answer is discarded and the exchange counts as a failure,
            // which marks a listed server inactive.
            if (answer.size() > cap) {
                answer.clear();
                return Exchange::Failed;
            }
        }
        socket.Close();
    } catch (const Exception&) {
        answer.clear();
        return Exchange::Failed;
    }
    // An answer cut off just after a ">" still counts as answered here; ParseComAnswer's
    // closing-tag check then decides.
    if (answer.isEmpty() || !answer.endsWith('>')) {
        answer.clear();
        return Exchange::NoAnswer;
    }
    return Exchange::Answered;
}

int FindActive(const TServerList& list, int from, const std::vector<bool>& tried)
{
    const int count = int(list.Server.size());
    // Searches only from from to the end; callers wrap round by asking again from 0.
    for (int i = std::max(from, 0); i < count; ++i)
        if (list.Server[size_t(i)].Active && !tried[size_t(i)])
            return i;
    return -1;
}

} // namespace

qsizetype TqzComTools::MaxAnswerSize()
{
    return maxAnswerSize.load();
}

void TqzComTools::SetMaxAnswerSize(qsizetype Value)
{
    // The value is not checked; a cap of 0 or less makes every non-empty answer fail.
    maxAnswerSize.store(Value);
}

bool TqzComTools::AddComParam(const QByteArray& Param, const QByteArray& Value, TComRes& ComList)
{
    // Name and value are joined as given, with no escaping of "=", "<" or ">".
    ComList.push_back(Param + '=' + Value);
    return true;
}

bool TqzComTools::AddObjectComParam(const QString& filename, TComRes& ComList)
{
    const QFileInfo info(filename);
    // A missing path or a directory throws "file not found"; open or read errors throw "file
    // stream error".
    if (!info.exists() || !info.isFile())
        throw Exception(QStringLiteral("file not found"));
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("file stream error"));
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("file stream error"));
    ComList.push_back(ObjectParam(filename) + '=' + content);
    return true;
}

bool TqzComTools::AddObjectContentComParam(
    const QString& filename, const QByteArray& content, TComRes& ComList)
{
    ComList.push_back(ObjectParam(filename) + '=' + content);
    return true;
}

QByteArray TqzComTools::BuiltComString(const QByteArray& ComTyp, bool encode, bool compress, TComRes& ComList)
{
    // Compressed bytes are always base64-encoded as well.
    if (compress)
        encode = true;
    QByteArray out = '<' + ComTyp + '>';
    out += encode ? "<enc=mime>" : "<enc=none>";
    out += compress ? "<comp=true>" : "<comp=false>";
    // Items are encoded in place, so afterwards the caller's list holds the compressed and encoded
    // items. For example, type "GET" with the item "id=7" and neither option gives
    // "<GET><enc=none><comp=false><id=7></GET>".
    for (QByteArray& item : ComList) {
        if (compress)
            item = TqzStringsCompress::CompressString(item);
        if (encode)
            item = TqzBase64::StrToBase64(item, false);
        out += '<' + item + '>';
    }
    out += "</" + ComTyp + '>';
    return out;
}

bool TqzComTools::ParseComAnswer(
    const QByteArray& Request, QByteArray& ComTyp, TComResExt& ComList, bool ParseParVal)
{
    try {
        std::vector<QByteArray> tags;
        qsizetype pos = 0;
        // Each tag is the text after the next "<" (or from the start when none follows) up to the
        // ">" after it; a "<" with no ">" after it ends the search. The next "<" is looked for again
        // only once the search has passed it, so that a run of ">" costs one pass, not one per ">".
        qsizetype lt = Request.indexOf('<');
        while (Request.indexOf('>', pos) >= 0) {
            if (lt >= 0 && lt < pos)
                lt = Request.indexOf('<', pos);
            const qsizetype start = lt < 0 ? pos : lt + 1;
            const qsizetype end = Request.indexOf('>', start);
            if (end < 0)
                break;
            QByteArray tag = Request.mid(start, end - start);
            if (!tag.isEmpty())
                tags.push_back(std::move(tag));
            pos = end + 1;
        }
        // There must be at least an opening and a closing tag, and the last must be "/" plus the
        // first, ignoring case, so "<get>…</GET>" passes.
        if (tags.size() < 2 || UpperA('/' + tags.front()) != UpperA(tags.back()))
            return false;
        ComTyp = UpperA(tags.front());
        tags.erase(tags.begin());
        tags.pop_back();

        bool decode = false;
        bool decompress = false;
        if (ParseParVal) {
            bool encFound = false;
            bool compFound = false;
            // Only the first enc tag and the first comp tag, wherever they stand, are taken as
            // options and removed; later ones stay as items.
            for (size_t i = 0; i < tags.size() && !(encFound && compFound);) {
                const qsizetype eq = tags[i].indexOf('=');
                const QByteArray name = LowerA(eq < 0 ? tags[i] : tags[i].left(eq));
                const QByteArray value = LowerA(eq < 0 ? QByteArray() : tags[i].mid(eq + 1));
                if (name == "comp" && !compFound) {
                    compFound = true;
                    decompress = TqzConversion::StrToBool(AnsiToUnicode(value));
                    tags.erase(tags.begin() + qsizetype(i));
                } else if (name == "enc" && !encFound) {
                    encFound = true;
                    // Items are decoded only for enc=mime; any other value leaves them as
                    // received.
                    decode = value == "mime";
                    tags.erase(tags.begin() + qsizetype(i));
                } else {
                    ++i;
                }
            }
        }

        ComList.clear();
        ComList.reserve(tags.size());
        for (size_t i = 0; i < tags.size(); ++i) {
            TComPart part;
            if (ParseParVal) {
                QByteArray item = tags[i];
                if (decode)
                    item = TqzBase64::Base64ToStr(item);
                if (decompress)
                    item = TqzStringsCompress::DecompressString(item);
                const qsizetype eq = item.indexOf('=');
                if (eq >= 0) {
                    // OrgParam keeps the name's case; Param is upper-cased for lookups.
                    part.OrgParam = item.left(eq);
                    part.Param = UpperA(part.OrgParam);
                    part.Value = item.mid(eq + 1);
                } else {
                    // An item without "=" keeps the raw tag as Value, not the decoded text, and
                    // gets an empty Param, which GetFreeComParam finds.
                    part.Value = tags[i];
                }
            } else {
                // Without option parsing, every tag, enc and comp included, is kept under its
                // index "0", "1" and so on.
                part.Param = QByteArray::number(qulonglong(i));
                part.Value = tags[i];
            }
            ComList.push_back(std::move(part));
        }
        return true;
    } catch (const Exception&) {
        // A decode error gives false; by then ComTyp is set and ComList holds the parts made so
        // far.
        return false;
    }
}

QByteArray TqzComTools::GetComType(const QByteArray& Request)
{
    const qsizetype lt = Request.indexOf('<');
    const QByteArray rest = Request.mid(lt + 1);
    const qsizetype gt = rest.indexOf('>');
    // With no "<" the search starts at the first byte, and with no ">" it takes the rest, so
    // "<ping>x" and "ping" both give "PING".
    return UpperA((gt < 0 ? rest : rest.left(gt)).trimmed());
}

int TqzComTools::GetComParamId(const TComResExt& ComList, const QByteArray& Param)
{
    const QByteArray wanted = UpperA(Param);
    // Param is upper-cased at parse time, so the lookup ignores case; with duplicates, the first
    // one wins.
    for (size_t i = 0; i < ComList.size(); ++i)
        if (ComList[i].Param == wanted)
            return int(i);
    return -1;
}

QByteArray TqzComTools::GetComParam(const TComResExt& ComList, const QByteArray& Param)
{
    return GetComParamExt(ComList, Param, QByteArray());
}

QByteArray TqzComTools::GetComParamExt(
    const TComResExt& ComList, const QByteArray& Param, const QByteArray& Default)
{
    const int id = GetComParamId(ComList, Param);
    return id < 0 ? Default : ComList[size_t(id)].Value;
}

int TqzComTools::GetComParamSize(const TComResExt& ComList, const QByteArray& Param)
{
    const int id = GetComParamId(ComList, Param);
    return id < 0 ? 0 : int(ComList[size_t(id)].Value.size());
}

bool TqzComTools::ComParamExists(const TComResExt& ComList, const QByteArray& Param)
{
    return GetComParamId(ComList, Param) >= 0;
}

int TqzComTools::GetFreeComParam(const TComResExt& ComList)
{
    for (size_t i = 0; i < ComList.size(); ++i)
        if (ComList[i].Param.isEmpty())
            return int(i);
    return -1;
}

QByteArray TqzComTools::GetComListParamExt(
    const TComRes& ComList, const QByteArray& Param, const QByteArray& Default)
{
    const QByteArray wanted = UpperA(Param);
    for (const QByteArray& item : ComList) {
        const qsizetype eq = item.indexOf('=');
        // Names here are compared as stored against the upper-cased Param, so "id=7" is not found
        // by "id"; only upper-case names match.
        if (eq >= 0 && item.left(eq) == wanted)
            return item.mid(eq + 1);
    }
    return Default;
}

bool TqzComTools::AskServer(
    const QString& Server, int Port, int ConWait, int ResWait, const QByteArray& Quest, QByteArray& ComText)
{
    // ComText is empty unless a whole answer arrived; it is not parsed.
    return Ask(Server, Port, ConWait, ResWait, Quest, ComText) == Exchange::Answered;
}

bool TqzComTools::AskServer(const QString& Server, int Port, int ConWait, int ResWait,
    const QByteArray& Quest, QByteArray& ComTyp, TComResExt& comres)
{
    QByteArray answer;
    if (Ask(Server, Port, ConWait, ResWait, Quest, answer) == Exchange::Answered
        && ParseComAnswer(answer, ComTyp, comres, true))
        return true;
    // On any failure the list is emptied, though ComTyp may still hold the type of an answer that
    // failed later in parsing.
    comres.clear();
    return false;
}

bool TqzComTools::AskServer(TServerList& ServerList, int ConWait, int ResWait, const QByteArray& Quest,
    QByteArray& ComTyp, TComResExt& comres, int& ServerId)
{
    comres.clear();
    const int count = int(ServerList.Server.size());
    // Each server is asked at most once per call, so servers that keep failing cannot hold it.
    std::vector<bool> tried(size_t(count), false);
    for (;;) {
        // With three servers, ActId 2 and Rotate set, from is 3, which is out of range, so the
        // search starts at 0; without Rotate, the current server is asked first.
        int from = ServerList.ActId;
        if (ServerList.Rotate)
            ++from;
        if (from >= count || from < 0)
            from = 0;
        int id = FindActive(ServerList, from, tried);
        if (id < 0)
            id = FindActive(ServerList, 0, tried);
        if (id < 0)
            break;
        tried[size_t(id)] = true;
        ServerId = id;
        ServerList.ActId = id;
        TServer& server = ServerList.Server[size_t(id)];
        QByteArray answer;
        const Exchange result = Ask(server.Host, server.Port, ConWait, ResWait, Quest, answer);
        if (result == Exchange::Failed) {
            // A failed exchange marks the server inactive. A server that accepted but gave no
            // usable answer stays active for later calls.
            server.Active = false;
            continue;
        }
        if (result == Exchange::Answered && ParseComAnswer(answer, ComTyp, comres, true))
            return true;
        comres.clear();
    }

    bool anyActive = false;
    for (const TServer& server : ServerList.Server)
        anyActive = anyActive || server.Active;
    // Only when no server is active are all of them probed with ALIVE, with waits of 2000 and
    // 5000. Each is set active if its answer has a matching closing tag, but this call still
    // returns false.
    if (!anyActive) {
        ServerList.ActId = 0;
        ServerId = 0;
        for (TServer& server : ServerList.Server) {
            QByteArray answer;
            QByteArray type;
            TComResExt items;
            server.Active
                = Ask(server.Host, server.Port, 2000, 5000, "<ALIVE><></ALIVE>", answer) == Exchange::Answered
                && ParseComAnswer(answer, type, items, false);
        }
    }
    comres.clear();
    return false;
}
