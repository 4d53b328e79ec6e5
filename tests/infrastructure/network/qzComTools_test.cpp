/*
 * Tests TqzComTools, which builds and parses messages framed as <TYPE><item>…</TYPE> and exchanges
 * them over TCP. The first tests build requests and parse answers in memory. They include a
 * reference reader, TagsStepByStep, whose tags the parser must match, and a timing check on 2 MiB
 * inputs. TestServer runs a loopback server on its own thread that reads one request per
 * connection and answers as its Mode says. The exchange tests use it to check AskServer against
 * single servers and against a TServerList that fails over, rotates and marks servers inactive.
 */
#include "infrastructure/network/qzComTools.h"

#include "foundation/qzStringsCompress.h"
#include "infrastructure/cipher/qzCipher.h"
#include "platform/rtl/SysUtils.h"

#include "qzTestWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(qzComTools, RequestsAreBuiltWithTheirTags)
{
    // Every case builds the same two items, A=1 and B=2, and differs only in the encode and
    // compress flags.
    struct Case {
        const char* name;
        bool encode;
        bool compress;
        QByteArray expected;
    };
    // Compression implies encoding: the compressed case carries enc=mime although encode is false,
    // and each item is the compressed text in Base64. In the encoded case each whole item, name
    // included, travels in encoded form.
    const std::vector<Case> cases = {
        { "plain", false, false, "<PING><enc=none><comp=false><A=1><B=2></PING>" },
        { "encoded", true, false, "<PING><enc=mime><comp=false><QT0x><Qj0y></PING>" },
        { "compressed", false, true,
            "<PING><enc=mime><comp=true><"
                + TqzBase64::StrToBase64(TqzStringsCompress::CompressString("A=1"), false) + "><"
                + TqzBase64::StrToBase64(TqzStringsCompress::CompressString("B=2"), false) + "></PING>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TComRes items;
        ASSERT_TRUE(TqzComTools::AddComParam("A", "1", items));
        ASSERT_TRUE(TqzComTools::AddComParam("B", "2", items));
        const QByteArray request = TqzComTools::BuiltComString("PING", c.encode, c.compress, items);
        EXPECT_EQ(request, c.expected);

        // Parsing the built request with parseParVal true must undo encoding and compression and
        // return the names and values in order. The enc and comp tags never appear as items.
        QByteArray type;
        TComResExt parsed;
        ASSERT_TRUE(TqzComTools::ParseComAnswer(request, type, parsed, true));
        EXPECT_EQ(type, "PING");
        ASSERT_EQ(parsed.size(), 2u);
        EXPECT_EQ(parsed[0].Param, "A");
        EXPECT_EQ(parsed[0].Value, "1");
        EXPECT_EQ(parsed[1].Param, "B");
        EXPECT_EQ(parsed[1].Value, "2");
    }
}

TEST(qzComTools, AnswersAreParsedOrRejected)
{
    struct Case {
        const char* name;
        QByteArray answer;
        bool parseParVal;
        bool ok;
        QByteArray type;
        std::vector<TComPart> items;
    };
    // Rules these cases fix. The closing tag is compared without case, and the type is uppercased.
    // Param is the uppercased name, OrgParam the name as sent, and Value everything after the
    // first '='. An item without '=' has empty names. enc and comp tags are found at any position
    // and in any case, then dropped. With parseParVal false, each tag is kept whole under its
    // index as Param. Empty tags and text outside tags are ignored.
    const std::vector<Case> cases = {
        { "closing tag differs", "<PING><A=1></PONG>", true, false, "", {} },
        { "one tag", "<PING>", true, false, "", {} },
        { "nothing", "", true, false, "", {} },
        { "closing tag in other case", "<ping><Name=x=y></PING>", true, true, "PING",
            { { "NAME", "Name", "x=y" } } },
        { "item without name", "<PONG><enc=none><comp=false><plain></PONG>", true, true, "PONG",
            { { "", "", "plain" } } },
        { "encoding tags found anywhere", "<T><a=1><COMP=no><ENC=NONE></T>", true, true, "T",
            { { "A", "a", "1" } } },
        { "without reading items", "<T><enc=none><a=1></T>", false, true, "T",
            { { "0", "", "enc=none" }, { "1", "", "a=1" } } },
        { "empty tags dropped", "<ALIVE><></ALIVE>", false, true, "ALIVE", {} },
        { "text around tags", "x<T>y<a=1>z</T>w", true, true, "T", { { "A", "a", "1" } } },
        { "unclosed last tag", "<T><a=1></T", true, false, "", {} },
        { "undecodable compressed item", "<T><enc=mime><comp=true><QT0x></T>", true, false, "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray type;
        TComResExt items;
        // After a failed parse, neither the type nor the items are checked.
        ASSERT_EQ(TqzComTools::ParseComAnswer(c.answer, type, items, c.parseParVal), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(items.size(), c.items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].Param, c.items[i].Param);
            EXPECT_EQ(items[i].OrgParam, c.items[i].OrgParam);
            EXPECT_EQ(items[i].Value, c.items[i].Value);
        }
    }
}

// The tags as the text is read step by step: while it holds a ">", everything up to and including the
// first "<" is removed, and the text before the next ">" is taken and removed with that ">".
std::vector<QByteArray> TagsStepByStep(QByteArray text)
{
    // Tracing "<T>></T": the first pass drops "<", takes "T" and leaves "></T". The second pass
    // drops up to and including the "<", finds no ">" and takes nothing, leaving "/T". The loop
    // then stops with one tag, so that answer must be rejected.
    std::vector<QByteArray> tags;
    while (text.contains('>')) {
        // Without a "<", indexOf gives -1 and nothing is removed, so the next tag starts at the
        // beginning of what is left.
        text.remove(0, text.indexOf('<') + 1);
        const qsizetype gt = text.indexOf('>');
        const QByteArray tag = gt < 0 ? QByteArray() : text.left(gt);
        // With no ">" left, gt is -1, so nothing is removed and the loop condition ends the walk.
        text.remove(0, gt + 1);
        if (!tag.isEmpty())
            tags.push_back(tag);
    }
    return tags;
}

TEST(qzComTools, AnswersGiveTheTagsOfTheStepByStepReading)
{
    // In "<A>>>>></A>", the extra ">" after the first tag are skipped along with the text before
    // the next "<". The tags are therefore A and /A, and the answer has no items.
    const std::vector<QByteArray> answers = {
        "<T><a=1></T>",
        "<A>>>>></A>",
        ">>><T>x>y><z></T>",
        "<T>a>b<c>d</T>",
        "<T><<a>><b></T>",
        "<T><a=1></T><",
        "<T><a=1></T>>",
        "T>a></T>",
        "<T><a></T><b",
        "<T>\n<x y>\n</T>\n",
        "<<<T>>><>></T>",
        "<T>></T",
    };
    for (const QByteArray& answer : answers) {
        SCOPED_TRACE(answer.toStdString());
        const std::vector<QByteArray> tags = TagsStepByStep(answer);
        // The oracle: an answer is accepted when there are at least two tags and the last one is
        // "/" plus the first, both uppercased. Every tag between them becomes an item whose Value
        // is the tag.
        const bool ok = tags.size() >= 2 && ('/' + tags.front()).toUpper() == tags.back().toUpper();
        QByteArray type;
        TComResExt items;
        ASSERT_EQ(TqzComTools::ParseComAnswer(answer, type, items, false), ok);
        if (!ok)
            continue;
        EXPECT_EQ(type, tags.front().toUpper());
        ASSERT_EQ(items.size(), tags.size() - 2);
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].Value, tags[i + 1]);
    }
}

TEST(qzComTools, LargeAnswersAreParsedInOnePass)
{
    // A run of ">" after one "<" once cost a search for "<" over the rest of the text per ">".
    const qsizetype size = 2 * 1024 * 1024;
    struct Case {
        const char* name;
        QByteArray answer;
        bool parseParVal;
        bool ok;
        size_t items;
    };
    // Each case is about 2 MiB. "closing angles" has no closing tag and is rejected. Add "</A>"
    // and it is accepted with no items, since the run of ">" is skipped up to the next "<". In
    // "opening angles", the second tag runs from the second "<" to the final ">", so the last tag
    // is not "/A". "many items" has 2097152 / 5 = 419430 tags of five bytes, each one item.
    const std::vector<Case> cases = {
        { "closing angles", "<A>" + QByteArray(size, '>'), true, false, 0 },
        { "closing angles then the closing tag", "<A>" + QByteArray(size, '>') + "</A>", true, true, 0 },
        { "opening angles", "<A>" + QByteArray(size, '<') + "</A>", true, false, 0 },
        { "many items", "<A>" + QByteArray("<x=1>").repeated(size / 5) + "</A>", false, true,
            size_t(size / 5) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        QByteArray type;
        TComResExt items;
        EXPECT_EQ(TqzComTools::ParseComAnswer(c.answer, type, items, c.parseParVal), c.ok);
        EXPECT_EQ(items.size(), c.items);
        // Generous for sanitizer builds on a loaded machine; the quadratic reading took minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
}

TEST(qzComTools, ItemsAreLookedUpByName)
{
    QByteArray type;
    TComResExt items;
    // Lookups compare names without case and take the first match, so "name" finds "abc", not
    // "second". GetComParamId returns the index, and GetComParamSize the value's length: 3, or 0
    // when the name is missing. GetFreeComParam returns the index of the first item without a
    // name, here <free> at 1.
    ASSERT_TRUE(TqzComTools::ParseComAnswer("<R><Name=abc><free><name=second></R>", type, items, true));
    // GetComType takes the text inside the first tag, trimmed and uppercased, with inner spaces
    // kept.
    EXPECT_EQ(TqzComTools::GetComType("  < r x >rest"), "R X");
    EXPECT_EQ(TqzComTools::GetComParam(items, "name"), "abc");
    EXPECT_EQ(TqzComTools::GetComParam(items, "none"), "");
    EXPECT_EQ(TqzComTools::GetComParamExt(items, "none", "d"), "d");
    EXPECT_EQ(TqzComTools::GetComParamId(items, "NAME"), 0);
    EXPECT_EQ(TqzComTools::GetComParamSize(items, "name"), 3);
    EXPECT_EQ(TqzComTools::GetComParamSize(items, "none"), 0);
    EXPECT_TRUE(TqzComTools::ComParamExists(items, "Name"));
    EXPECT_EQ(TqzComTools::GetFreeComParam(items), 1);

    // GetComListParamExt reads a plain list of "NAME=value" strings: the name matches without
    // case, the first entry wins, and the value is everything after the first '='.
    TComRes request = { "KEY=v=w", "key=lower" };
    EXPECT_EQ(TqzComTools::GetComListParamExt(request, "key", "d"), "v=w");
    EXPECT_EQ(TqzComTools::GetComListParamExt(request, "other", "d"), "d");
}

TEST(qzComTools, FilesBecomeObjectItems)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Report.PDF");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Seven bytes holding a NUL and both angle brackets, so the item is checked as bytes and not
    // as a C string.
    file.write(QByteArray("%PDF\0<>", 7));
    file.close();
    TComRes items;
    ASSERT_TRUE(TqzComTools::AddObjectComParam(path, items));
    ASSERT_TRUE(TqzComTools::AddObjectContentComParam("x/data.Txt", "abc", items));
    ASSERT_EQ(items.size(), 2u);
    // The item name is obj(extension) with the extension lowercased, and the value is the file's
    // bytes: 9 + 7 = 16 bytes in all.
    EXPECT_EQ(items[0], QByteArray("obj(pdf)=%PDF\0<>", 16));
    EXPECT_EQ(items[1], "obj(txt)=abc");
    try {
        // A missing file throws with "file not found". A folder given in place of a file also
        // throws, with some message.
        TqzComTools::AddObjectComParam(dir.filePath("missing.txt"), items);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "file not found");
    }
    try {
        TqzComTools::AddObjectComParam(dir.path(), items);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    // Encoded, a file item with "<" and ">" travels whole.
    const QByteArray request = TqzComTools::BuiltComString("PUT", true, false, items);
    QByteArray type;
    TComResExt parsed;
    ASSERT_TRUE(TqzComTools::ParseComAnswer(request, type, parsed, true));
    EXPECT_EQ(TqzComTools::GetComParam(parsed, "OBJ(PDF)"), QByteArray("%PDF\0<>", 7));
}

// A server on 127.0.0.1 that reads one request per connection and answers as its mode says. Its waits
// for the client are long and end with the object.
class TestServer {
public:
    // Whole sends the answer at once, and Pieces sends it in five-byte chunks 5 ms apart. Never
    // reads until the client closes and answers nothing. TooLarge sends one item of 300000 bytes,
    // and ClosesEarly sends half the answer. HoldsOpen answers, then waits for the client to
    // close.
    enum Mode { Whole, Pieces, Never, TooLarge, ClosesEarly, HoldsOpen };

    explicit TestServer(Mode mode)
        : FMode(mode)
    {
        // The socket is bound to loopback with sin_port left at 0, so the system picks a free
        // port, which getsockname reads back.
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(FSocket, 8), 0);
        socklen_t len = sizeof addr;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &len);
        FPort = ntohs(addr.sin_port);
        // The thread starts last, once FSocket and FPort are set, because Run reads them.
        FThread = std::thread([this] { Run(); });
    }
    ~TestServer()
    {
        // Run and Readable poll in 20 ms steps and check FStop, so the join returns soon after.
        // The listening socket is closed only after the join.
        FStop = true;
        FThread.join();
        ::close(FSocket);
    }
    int Port() const { return FPort; }
    int Requests() const { return FRequests; }
    // The number of requests once it reached Count (or the long wait passed): a client that gives up
    // may do so before the server has read what it sent.
    int RequestsOnceThere(int Count) const
    {
        qztest::WaitUntil([&] { return FRequests >= Count; });
        return FRequests;
    }
    bool ClientClosedFirst() const { return FClientClosedFirst; }
    QByteArray LastRequest() const { return FLast; }

    // A port on which nothing listens.
    static int DownPort()
    {
        // Binding to port 0 reserves a free port. Closing the socket without listening leaves that
        // port with no listener, so a connect to it is refused.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

private:
    void Run()
    {
        // A 20 ms poll before accept keeps the loop out of a blocking accept, so FStop is noticed
        // soon after it is set.
        while (!FStop) {
            pollfd p { FSocket, POLLIN, 0 };
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept(FSocket, nullptr, nullptr);
            if (client < 0)
                continue;
            // Connections are served one after the other on this thread. A second client waits in
            // the listen backlog of 8 until the first is closed.
            Serve(client);
            ::close(client);
        }
    }

    // Whether the client sent something (or closed) before the long wait passed or the server ends.
    bool Readable(int client) const
    {
        const auto until = std::chrono::steady_clock::now() + qztest::LongWait;
        while (!FStop && std::chrono::steady_clock::now() < until) {
            pollfd p { client, POLLIN, 0 };
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }

    void Serve(int client)
    {
        QByteArray request;
        char buffer[4096];
        // A request is complete once it holds "</" and ends with ">". A client that sends nothing
        // within the long wait, or closes, is dropped without being counted.
        while (!(request.contains("</") && request.endsWith('>'))) {
            if (!Readable(client))
                return;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, n);
        }
        // The counter grows only for complete requests, so Requests() and RequestsOnceThere()
        // count whole ones.
        FLast = request;
        ++FRequests;
        QByteArray type;
        TComResExt items;
        TqzComTools::ParseComAnswer(request, type, items, true);
        // Encoded, so that "<" and ">" in the echoed value travel safely.
        TComRes reply;
        // The answer reuses the request's type, so a PING gets a PING back. The item Q is echoed
        // as ECHO beside Pong=yes.
        TqzComTools::AddComParam("ECHO", TqzComTools::GetComParam(items, "Q"), reply);
        TqzComTools::AddComParam("Pong", "yes", reply);
        const QByteArray answer = TqzComTools::BuiltComString(type, true, false, reply);
        switch (FMode) {
        case Whole:
            Send(client, answer);
            break;
        case Pieces:
            // Five-byte pieces with pauses make the client assemble an answer over many reads.
            for (qsizetype at = 0; at < answer.size(); at += 5) {
                Send(client, answer.mid(at, 5));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            break;
        case Never:
            // Reads and discards until the client closes or the server stops, without ever
            // answering.
            while (!FStop) {
                pollfd p { client, POLLIN, 0 };
                if (::poll(&p, 1, 20) > 0 && ::recv(client, buffer, sizeof buffer, 0) <= 0)
                    break;
            }
            break;
        case TooLarge:
            // One item of 300000 bytes, above the 100000-byte cap the tests set, sent in two
            // writes so that the closing tag comes last.
            Send(client, "<" + type + "><x=" + QByteArray(300000, 'x'));
            Send(client, "></" + type + ">");
            break;
        case HoldsOpen:
            // Answers and keeps the connection until the client ends it.
            Send(client, answer);
            while (Readable(client)) {
                if (::recv(client, buffer, sizeof buffer, 0) <= 0) {
                    FClientClosedFirst = true;
                    break;
                }
            }
            break;
        case ClosesEarly:
            // Half the answer is sent, then the connection closes when Serve returns, so the
            // closing tag never arrives.
            Send(client, answer.left(answer.size() / 2));
            break;
        }
    }

    static void Send(int client, const QByteArray& data)
    {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL stops a write to a
        // closed connection from raising SIGPIPE. Any error ends sending quietly.
        for (qsizetype sent = 0; sent < data.size();) {
            const ssize_t n
                = ::send(client, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
    }

    Mode FMode;
    int FSocket = -1;
    int FPort = 0;
    // These are shared between the server thread and the test thread, hence atomic.
    std::atomic<bool> FStop { false };
    std::atomic<int> FRequests { 0 };
    std::atomic<bool> FClientClosedFirst { false };
    QByteArray FLast;
    std::thread FThread;
};

// The exchange tests' request: a PING whose Q item holds "a<b>c", encoded so the brackets in the
// value do not end the tag.
QByteArray Question()
{
    TComRes items;
    TqzComTools::AddComParam("Q", "a<b>c", items);
    return TqzComTools::BuiltComString("PING", true, false, items);
}

TEST(qzComTools, ExchangesWithOneServer)
{
    // An answer that should come is waited for long; one that should not, or that fails anyway, for a
    // moment.
    constexpr int Long = qztest::LongWaitMs;
    struct Case {
        const char* name;
        TestServer::Mode mode;
        // resWait is the wait for the answer passed to AskServer. Cases that must fail use 300 ms
        // to keep the test short.
        int resWait;
        bool ok;
    };
    const std::vector<Case> cases = {
        { "whole answer", TestServer::Whole, Long, true },
        { "answer in pieces", TestServer::Pieces, Long, true },
        { "no answer", TestServer::Never, 300, false },
        { "answer over the cap", TestServer::TooLarge, 300, false },
        { "connection closed early", TestServer::ClosesEarly, 300, false },
    };
    // A 100000-byte cap makes TooLarge's 300000-byte item too large. The cap is process-wide, so
    // it is set back to 64 MiB after the loop.
    TqzComTools::SetMaxAnswerSize(100000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(c.mode);
        QByteArray type = "old";
        // items starts with one entry, so a failing call can be seen to clear it.
        TComResExt items(1);
        EXPECT_EQ(
            TqzComTools::AskServer("127.0.0.1", server.Port(), Long, c.resWait, Question(), type, items),
            c.ok);
        // Every case must reach the server exactly once, including those where the client gives
        // up.
        EXPECT_EQ(server.RequestsOnceThere(1), 1);
        if (c.ok) {
            EXPECT_EQ(type, "PING");
            EXPECT_EQ(TqzComTools::GetComParam(items, "echo"), "a<b>c");
            EXPECT_EQ(TqzComTools::GetComParam(items, "PONG"), "yes");
        } else {
            EXPECT_TRUE(items.empty());
        }
    }
    TqzComTools::SetMaxAnswerSize(qsizetype(64) * 1024 * 1024);

    TestServer server(TestServer::Whole);
    QByteArray raw;
    // This overload returns the answer text unparsed, and "localhost" makes the call resolve a
    // name as well.
    ASSERT_TRUE(TqzComTools::AskServer("localhost", server.Port(), Long, Long, Question(), raw));
    EXPECT_TRUE(raw.startsWith("<PING><enc=mime>"));
    EXPECT_EQ(server.LastRequest(), Question());

    // A large request goes out in pieces and arrives whole.
    TComRes big;
    // The ECHO item must come back with all 250000 bytes. That needs the server to undo the
    // encoding and compression, and the client to parse the encoded reply.
    TqzComTools::AddComParam("Q", QByteArray(250000, 'q'), big);
    const QByteArray request = TqzComTools::BuiltComString("BIG", true, true, big);
    QByteArray type;
    TComResExt items;
    ASSERT_TRUE(TqzComTools::AskServer("127.0.0.1", server.Port(), Long, Long, request, type, items));
    EXPECT_EQ(TqzComTools::GetComParamSize(items, "ECHO"), 250000);

    // The closing tag ends the reading; the client does not wait for the server to close.
    TestServer holding(TestServer::HoldsOpen);
    ASSERT_TRUE(TqzComTools::AskServer("127.0.0.1", holding.Port(), Long, Long, Question(), raw));
    EXPECT_TRUE(raw.endsWith("</PING>"));
    // HoldsOpen records a close only if it sees one before its long wait ends, so this shows that
    // the client closed first.
    EXPECT_TRUE(qztest::WaitUntil([&] { return holding.ClientClosedFirst(); }));

    TComResExt none(1);
    // A refused connection and a name under the reserved .invalid domain both fail, and items is
    // cleared, as in the failing cases above.
    EXPECT_FALSE(
        TqzComTools::AskServer("127.0.0.1", TestServer::DownPort(), 500, 500, Question(), type, none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(TqzComTools::AskServer("no-such-host.invalid", 1, 500, 500, Question(), type, none));
}

TEST(qzComTools, ServerListFailsOverToTheServerThatAnswers)
{
    // Two entries point at ports with no listener; only the third server answers.
    TestServer up(TestServer::Whole);
    TServerList list;
    list.Server = { { true, "127.0.0.1", TestServer::DownPort() },
        { true, "127.0.0.1", TestServer::DownPort() }, { true, "127.0.0.1", up.Port() } };
    QByteArray type;
    TComResExt items;
    int id = -1;
    constexpr int Long = qztest::LongWaitMs;
    ASSERT_TRUE(TqzComTools::AskServer(list, Long, Long, Question(), type, items, id));
    // id and ActId both give the index of the server that answered. The entries that failed are
    // marked inactive.
    EXPECT_EQ(id, 2);
    EXPECT_EQ(list.ActId, 2);
    EXPECT_FALSE(list.Server[0].Active);
    EXPECT_FALSE(list.Server[1].Active);
    EXPECT_TRUE(list.Server[2].Active);
    EXPECT_EQ(TqzComTools::GetComParam(items, "echo"), "a<b>c");

    // With every server inactive the call probes them all and fails; the next call uses the live one.
    for (TServer& s : list.Server)
        s.Active = false;
    const int before = up.Requests();
    EXPECT_FALSE(TqzComTools::AskServer(list, Long, Long, Question(), type, items, id));
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(up.Requests(), before + 1);
    // The probe sent is <ALIVE><></ALIVE>, not the question. The server that answers it becomes
    // active again, while the call still fails with id 0 and items cleared.
    EXPECT_EQ(up.LastRequest(), "<ALIVE><></ALIVE>");
    EXPECT_FALSE(list.Server[0].Active);
    EXPECT_FALSE(list.Server[1].Active);
    EXPECT_TRUE(list.Server[2].Active);
    EXPECT_TRUE(TqzComTools::AskServer(list, Long, Long, Question(), type, items, id));
    EXPECT_EQ(id, 2);
}

TEST(qzComTools, ServerListAsksEachServerOncePerCall)
{
    // The call with a wait for answers of ResWait ms, which the silent server must run out; false when
    // the oversized server stayed active, as it does when its answer did not begin within the wait on
    // a busy machine.
    auto within = [](int ResWait) {
        TestServer silent(TestServer::Never);
        TestServer large(TestServer::TooLarge);
        TestServer up(TestServer::Whole);
        // The cap is process-wide, so the lambda sets it for this call only and restores 64 MiB
        // right after.
        TqzComTools::SetMaxAnswerSize(100000);
        TServerList list;
        // With Rotate set and ActId on the inactive third entry, the call reaches the silent and
        // the oversized server but never the inactive one. id ends at 1, the oversized server's
        // index.
        list.Rotate = true;
        list.ActId = 2;
        list.Server = { { true, "127.0.0.1", silent.Port() }, { true, "127.0.0.1", large.Port() },
            { false, "127.0.0.1", up.Port() } };
        QByteArray type;
        TComResExt items;
        int id = -1;
        // The silent server stays active, the oversized answer marks its server inactive, and the call
        // ends.
        const bool answered
            = TqzComTools::AskServer(list, qztest::LongWaitMs, ResWait, Question(), type, items, id);
        TqzComTools::SetMaxAnswerSize(qsizetype(64) * 1024 * 1024);
        if (list.Server[1].Active)
            return false;
        EXPECT_FALSE(answered);
        EXPECT_EQ(silent.RequestsOnceThere(1), 1);
        EXPECT_EQ(large.Requests(), 1);
        EXPECT_EQ(up.Requests(), 0);
        EXPECT_TRUE(list.Server[0].Active);
        EXPECT_FALSE(list.Server[1].Active);
        EXPECT_FALSE(list.Server[2].Active);
        EXPECT_EQ(id, 1);
        return true;
    };
    bool told = false;
    // The answer wait grows from 200 ms through 2 s to 20 s, stopping at the first round in which
    // the oversized server was marked inactive. The test fails only if no round does so.
    for (const int resWait : { 200, 2000, 20000 })
        if ((told = within(resWait)))
            break;
    EXPECT_TRUE(told) << "the oversized answer never marked its server inactive";
}

} // namespace
