#pragma once

#include <QtGlobal>

#include <functional>

// The live TLS contexts of the process, so that one call can re-create them all (after certificates
// were replaced, say). Clients that keep contexts compare Generation to know when to rebuild theirs.
class TTlsContexts final {
public:
    TTlsContexts() = delete;

    // Recreate answers whether its context could be built again.
    static int Register(std::function<bool()> Recreate);
    static void Unregister(int Id);
    // Initialises OpenSSL, re-creates every registered context and counts one generation up; true when
    // all of that succeeded.
    static bool ReInitialize();
    static quint64 Generation();
};
