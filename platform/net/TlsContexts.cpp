/*
 * Keeps a process-wide table of re-creation callbacks under one mutex, keyed by increasing ids.
 * ReInitialize initialises OpenSSL, runs each callback while holding that mutex, and then raises
 * an atomic generation counter. Generation reads that counter without taking the lock.
 */
#include "platform/net/TlsContexts.h"

#include <openssl/ssl.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct TRegistry {
    std::mutex Lock;
    std::map<int, std::function<bool()>> Entries;
    int NextId = 1;
    std::atomic<quint64> Generation { 0 };
};

TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}

} // namespace

int TTlsContexts::Register(std::function<bool()> Recreate)
{
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    // Ids start at 1 and only grow, so an id freed by Unregister is not handed out again.
    const int id = r.NextId++;
    r.Entries.emplace(id, std::move(Recreate));
    return id;
}

void TTlsContexts::Unregister(int Id)
{
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    r.Entries.erase(Id);
}

bool TTlsContexts::ReInitialize()
{
    TRegistry& r = Registry();
    bool ok = OPENSSL_init_ssl(0, nullptr) == 1;
    {
        // Held while rebuilding so that no entry goes away meanwhile.
        std::lock_guard lock(r.Lock);
        for (auto& [id, recreate] : r.Entries)
            ok = recreate() && ok;
    }
    ++r.Generation;
    return ok;
}

quint64 TTlsContexts::Generation()
{
    return Registry().Generation.load();
}
