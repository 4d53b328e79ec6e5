/*
 * Reads decoded URL query parameters: ParseUrlParams hands the query text to TqzCipher, and the
 * three lookups share Find, which returns the first entry whose Param equals the upper-cased name
 * asked for.
 */
#include "infrastructure/network/qzNet.h"

#include "foundation/qzStringsCore.h"
#include "infrastructure/cipher/qzCipher.h"
#include "platform/rtl/CodePages.h"

namespace {

const TqzUrlParam* Find(const QString& Param, const TqzUrlParams& UrlParams)
{
    // Only the search key is upper-cased, so an entry whose stored Param holds lower-case letters
    // never matches.
    const QString wanted = UpperCaseW(Param);
    for (const TqzUrlParam& p : UrlParams)
        if (p.Param == wanted)
            return &p;
    return nullptr;
}

} // namespace

TqzUrlParams TqzNet::ParseUrlParams(const QByteArray& UrlParamStr, TqzEncoding& Encoding)
{
    return TqzCipher::DecodeUrlParams(UrlParamStr, Encoding);
}

QString TqzNet::GetUrlParamValue(
    const QString& Param, const TqzUrlParams& UrlParams, const QString& Default, bool RawValue)
{
    const TqzUrlParam* p = Find(Param, UrlParams);
    if (!p)
        return Default;
    return RawValue ? AnsiToUnicode(p->RawValue) : p->Value;
}

QByteArray TqzNet::GetRawUrlParamValue(
    const QString& Param, const TqzUrlParams& UrlParams, const QByteArray& Default)
{
    const TqzUrlParam* p = Find(Param, UrlParams);
    // A found parameter with an empty raw value still wins over Default.
    return p ? p->RawValue : Default;
}

bool TqzNet::UrlParamExists(const QString& Param, const TqzUrlParams& UrlParams)
{
    return Find(Param, UrlParams) != nullptr;
}
