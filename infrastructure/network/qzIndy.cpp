#include "infrastructure/network/qzIndy.h"

#include "platform/net/HttpClient.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The defaults of the system's HTTP client options.
THttpClientOptions ClientOptions()
{
    THttpClientOptions options;
    options.ConnectTimeoutMs = 5000;
    options.ReadTimeoutMs = 120000;
    options.HandleRedirects = false;
    options.RedirectMaximum = 2;
    return options;
}

} // namespace

QByteArray TqzIndy::HTTPGet(const QString& AUrl, int& ResponseCode)
{
    ResponseCode = 0;
    const THttpResponse response = THttpClient::Get(AUrl.toUtf8(), ClientOptions());
    ResponseCode = response.StatusCode;
    if (QString::number(response.StatusCode).front() != u'2')
        throw Exception(
            QStringLiteral("HTTP response code %1 - %2").arg(response.StatusCode).arg(response.StatusText));
    return response.Body;
}
