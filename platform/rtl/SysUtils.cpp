/*
 * Implements the exception base, which keeps its message as text and as UTF-8 bytes, trimming for
 * wide and byte strings through one template, and reading the message of the exception being
 * handled.
 */
#include "SysUtils.h"

Exception::Exception(const QString& Msg)
    : FMessage(Msg)
    , FUtf8(Msg.toUtf8())
{
}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& Value)
{
    FMessage = Value;
    // Both copies change together, so what() keeps matching Message.
    FUtf8 = Value.toUtf8();
}

namespace {

template <typename S, typename Code> S TrimEnds(const S& s, bool left, bool right, Code code)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    if (left)
        while (from < to && code(s[from]) <= 32)
            ++from;
    if (right)
        while (to > from && code(s[to - 1]) <= 32)
            --to;
    return (from == 0 && to == s.size()) ? s : s.mid(from, to - from);
}

unsigned WideCode(QChar c)
{
    return c.unicode();
}
unsigned ByteCode(char c)
{
    return static_cast<unsigned char>(c);
}

} // namespace

QString Trim(const QString& S)
{
    return TrimEnds(S, true, true, WideCode);
}
QString TrimLeft(const QString& S)
{
    return TrimEnds(S, true, false, WideCode);
}
QString TrimRight(const QString& S)
{
    return TrimEnds(S, false, true, WideCode);
}
QByteArray Trim(const QByteArray& S)
{
    return TrimEnds(S, true, true, ByteCode);
}
QByteArray TrimLeft(const QByteArray& S)
{
    return TrimEnds(S, true, false, ByteCode);
}
QByteArray TrimRight(const QByteArray& S)
{
    return TrimEnds(S, false, true, ByteCode);
}

QString CurrentExceptionMessage()
{
    try {
        // Rethrowing the current exception lets the catch clauses below sort it by type.
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
