/*
 * Builds an HTTP server from HttpServerOptions: the given port, the session and connection limits,
 * one binding on that port per configured address, and TLS settings when SSL is active. The server
 * is started only when Activate is set.
 */
#include "infrastructure/network/qzClassFactory.h"

#include "platform/net/HttpServer.h"

std::unique_ptr<THttpServer> TqzClassFactory::CreateHttpServer(int Port, bool Activate)
{
    const TqzHttpServerOptions& o = HttpServerOptions;
    auto server = std::make_unique<THttpServer>();
    server->DefaultPort = Port;
    server->ServerSoftware = ServerName;
    server->AutoStartSession = true;
    server->SessionTimeOut = o.SessionTimeOut;
    server->TerminateWaitTime = o.TerminateWaitTime;
    server->MaximumHeaderLineCount = o.MaximumHeaderLineCount;
    server->MaxConnections = o.MaxConnections;
    server->Bindings.clear();
    for (const TqzSocketBinding& b : o.Bindings)
        server->Bindings.push_back(THttpBinding {
            b.IP, b.IPVersion == TqzIPVersion::IPv6 ? THttpIPVersion::IPv6 : THttpIPVersion::IPv4, Port });
    if (o.SSL.Active)
        server->Tls = TlsSettingsOf(o.SSL);
    if (Activate)
        server->SetActive(true);
    return server;
}
