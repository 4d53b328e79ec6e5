#pragma once

#include "foundation/qzTypes.h"

#include <QByteArray>
#include <QString>

// Network tools: readers of received URL query parameters.
class TqzNet final {
public:
    TqzNet() = delete;

    // The parameters of a query text, decoded (TqzCipher::DecodeUrlParams).
    static TqzUrlParams ParseUrlParams(const QByteArray& UrlParamStr, TqzEncoding& Encoding);
    // Param is upper-cased (not trimmed) and compared exactly; the first match gives its Value, or
    // with RawValue its raw value widened through the system code page; no match gives Default.
    static QString GetUrlParamValue(
        const QString& Param, const TqzUrlParams& UrlParams, const QString& Default, bool RawValue = false);
    static QByteArray GetRawUrlParamValue(
        const QString& Param, const TqzUrlParams& UrlParams, const QByteArray& Default);
    static bool UrlParamExists(const QString& Param, const TqzUrlParams& UrlParams);
};
