/*
 * Reads HTTP header text and multipart/form-data bodies. ParseMultiPartData takes the body's first
 * line as the boundary and walks from boundary to boundary. It hands each part's header block to
 * ReadPartHeader and keeps the bytes after the blank line as the part's Data. ReadPartHeader
 * stores every header line with an upper-cased key and fills Name, SORTL, FileName and CType from
 * the Content-Disposition and Content-Type lines. GetMultiPartId, GetMultiPartData and
 * GetMultiPartHeaderValue then match upper-cased names against those stored forms.
 */
#include "infrastructure/network/qzNet.h"

#include "foundation/qzStringsCore.h"
#include "platform/rtl/Utf.h"

namespace {

// The text after Key (case-insensitive, at the start of a word so that "name=" never matches inside
// "filename=") and its opening quote, up to the closing quote; unquoted up to ";" or the end.
QByteArray DispositionValue(const QByteArray& value, const QByteArray& key)
{
    // Key must be given in upper case, as it is searched in the upper-cased copy. The result is
    // cut from the original value, so its case is kept.
    const QByteArray upper = value.toUpper();
    qsizetype at = -1;
    // A match preceded by a letter, digit, "_" or "-" is skipped and the search goes on. In
    // filename="b"; name="a" the first "NAME=" sits inside "FILENAME=", so the second one is
    // taken.
    for (qsizetype from = 0; (at = upper.indexOf(key, from)) >= 0; from = at + 1) {
        const char before = at > 0 ? upper.at(at - 1) : ' ';
        if (!((before >= 'A' && before <= 'Z') || (before >= '0' && before <= '9') || before == '_'
                || before == '-'))
            break;
    }
    if (at < 0)
        return {};
    qsizetype start = at + key.size();
    if (start < value.size() && value.at(start) == '"') {
        ++start;
        const qsizetype end = value.indexOf('"', start);
        // A missing closing quote takes the rest of the value.
        return end < 0 ? value.mid(start) : value.mid(start, end - start);
    }
    const qsizetype end = value.indexOf(';', start);
    return (end < 0 ? value.mid(start) : value.mid(start, end - start)).trimmed();
}

void ReadPartHeader(const QByteArray& block, TMultiPart& part, bool lowerCase)
{
    for (const QByteArray& rawLine : block.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // A line without a colon is stored as a key with an empty value.
        const QByteArray key = (colon < 0 ? line : line.left(colon)).toUpper();
        const QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1).trimmed();
        part.Header.push_back({ Utf8ToUnicode(key), Utf8ToUnicode(value) });
        if (key == "CONTENT-DISPOSITION") {
            part.Name = DispositionValue(value, "NAME=");
            // SORTL is the upper-cased name that GetMultiPartId compares against.
            part.SORTL = part.Name.toUpper();
            part.FileName = Utf8ToUnicode(DispositionValue(value, "FILENAME="));
        } else if (key == "CONTENT-TYPE") {
            part.CType = lowerCase ? value.toLower() : value;
        }
    }
}

} // namespace

QByteArray TqzNet::GetHttpRawHeaderValue(const QByteArray& Param, const QByteArray& Header)
{
    const qsizetype at = Header.toUpper().indexOf(Param.toUpper());
    if (at < 0)
        return {};
    const qsizetype colon = Header.indexOf(':', at + 1);
    if (colon < 0)
        return {};
    const qsizetype lf = Header.indexOf('\n', colon + 1);
    // A value not followed by a line feed, such as on a last line without one, gives empty.
    if (lf < 0)
        return {};
    return Header.mid(colon + 1, lf - colon - 1).trimmed();
}

bool TqzNet::ParseMultiPartData(const QByteArray& Data, TMultiParts& MultiParts, bool LowerCase)
{
    if (Data.isEmpty())
        return false;
    const qsizetype firstLf = Data.indexOf('\n');
    const QByteArray boundary = (firstLf < 0 ? Data : Data.left(firstLf)).trimmed();
    // Without a boundary the search below would find it everywhere and never advance.
    if (boundary.isEmpty())
        return false;
    // MultiParts is cleared only after both early returns, so a False result leaves it as it was.
    MultiParts.clear();
    // The reserve is an estimate: the number of boundary occurrences less the closing one.
    MultiParts.reserve(size_t(std::max<qsizetype>(Data.count(boundary) - 1, 0)));

    // Each part starts at a boundary line; the closing boundary ("--" after it) or a missing blank
    // line after a part's header ends the body, and a part whose next boundary is missing keeps the rest.
    qsizetype at = Data.indexOf(boundary);
    while (at >= 0) {
        const qsizetype afterBoundary = at + boundary.size();
        if (Data.mid(afterBoundary, 2) == "--")
            break;
        const qsizetype lf = Data.indexOf('\n', afterBoundary);
        if (lf < 0)
            break;
        const qsizetype blank = Data.indexOf("\r\n\r\n", lf + 1);
        if (blank < 0)
            break;
        TMultiPart part;
        ReadPartHeader(Data.mid(lf + 1, blank - lf - 1), part, LowerCase);
        const qsizetype pos = blank + 4;
        at = Data.indexOf(boundary, pos);
        // The two bytes before the next boundary, the line break that precedes it, are dropped.
        // With Data starting at 100 and the next boundary at 110, the part keeps bytes 100 to 107.
        part.Data = at < 0 ? Data.mid(pos) : Data.mid(pos, std::max<qsizetype>(at - 2 - pos, 0));
        MultiParts.push_back(std::move(part));
    }
    return true;
}

int TqzNet::GetMultiPartId(const TMultiParts& MultiParts, const QByteArray& Param)
{
    // The first part whose SORTL equals the upper-cased Param wins; later parts with the same name
    // are never returned here.
    const QByteArray wanted = Param.toUpper();
    for (size_t i = 0; i < MultiParts.size(); ++i)
        if (MultiParts[i].SORTL == wanted)
            return int(i);
    return -1;
}

QByteArray TqzNet::GetMultiPartData(
    const TMultiParts& MultiParts, const QByteArray& Param, const QByteArray& Default)
{
    const int id = GetMultiPartId(MultiParts, Param);
    return id < 0 ? Default : MultiParts[size_t(id)].Data;
}

QString TqzNet::GetMultiPartHeaderValue(
    const TMultiPart& MultiPart, const QString& HeaderKey, const QString& Default)
{
    // ReadPartHeader stored the header keys upper-cased, so HeaderKey matches in any case.
    const QString wanted = UpperCaseW(HeaderKey);
    for (const TqzKeyValue& kv : MultiPart.Header)
        if (kv.Key == wanted)
            return kv.Value;
    return Default;
}
