// Path cache and change state of the configuration manager.

#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/config/qzConfigManagerPrivate.h"

#include "platform/rtl/Clock.h"

#include <algorithm>

namespace {

// Tick differences in unsigned 32-bit arithmetic, so that a wrapped counter still counts forward.
Cardinal Elapsed(Cardinal Since, Cardinal Now)
{
    return Cardinal(Now - Since);
}

bool SameTicks(const Variant& Value, Int64 Ticks)
{
    try {
        return !Value.IsEmpty() && !Value.IsNull() && Value.ToInt64() == Ticks;
    } catch (...) {
        return false;
    }
}

// Slot lists are short (a key or an id is rarely held by more than one slot) and kept in slot order.
void AddSlot(std::vector<int>& Slots, int Slot)
{
    Slots.insert(std::lower_bound(Slots.begin(), Slots.end(), Slot), Slot);
}

// Drops Slot from the list of K, and the list when it becomes empty.
void RemoveSlot(std::map<QString, std::vector<int>>& Index, const QString& K, int Slot)
{
    const auto it = Index.find(K);
    if (it == Index.end())
        return;
    std::erase(it->second, Slot);
    if (it->second.empty())
        Index.erase(it);
}

void RemoveSlot(QHash<TIdType, std::vector<int>>& Index, const TIdType& K, int Slot)
{
    const auto it = Index.find(K);
    if (it == Index.end())
        return;
    std::erase(it.value(), Slot);
    if (it.value().empty())
        Index.erase(it);
}

} // namespace

void TqzConfigManager::CacheStore(int Slot, const QString& Key, const TIdType& KeyId)
{
    TConfigCacheRecord& r = FConfigCache[size_t(Slot)];
    if (r.Active)
        CacheDeactivate(Slot);
    if (!r.KeyId.isEmpty())
        RemoveSlot(FCacheIdSlots, r.KeyId, Slot);
    r.Key = qzcfg::Own(Key);
    r.KeyId = qzcfg::Own(KeyId);
    r.Ticks = GetTickCount();
    r.Active = true;
    AddSlot(FCacheKeySlots[r.Key], Slot);
    AddSlot(FCacheIdSlots[r.KeyId], Slot);
    FCacheFreeSlots.erase(Slot);
}

// An inactive slot keeps its key and id until it is reused, so that removal by id still finds it.
void TqzConfigManager::CacheDeactivate(int Slot)
{
    TConfigCacheRecord& r = FConfigCache[size_t(Slot)];
    if (!r.Active)
        return;
    r.Active = false;
    RemoveSlot(FCacheKeySlots, r.Key, Slot);
    FCacheFreeSlots.insert(Slot);
}

bool TqzConfigManager::InitCache()
{
    std::lock_guard cache(CacheLock);
    FCacheKeySlots.clear();
    FCacheIdSlots.clear();
    FCacheFreeSlots.clear();
    for (size_t i = 0; i < FConfigCache.size(); ++i) {
        FConfigCache[i] = TConfigCacheRecord();
        FCacheFreeSlots.insert(FCacheFreeSlots.end(), int(i));
    }
    return true;
}

bool TqzConfigManager::ResetCache()
{
    InitCache();
    LoadClassKeyIds(false);
    return true;
}

bool TqzConfigManager::GetCacheKeyId(const QString& Key, TIdType& KeyId, bool CheckState)
{
    if (!CacheEnabled)
        return false;
    // The change state takes the database lock: it runs before the cache lock is taken.
    if (CheckState)
        CheckDatabaseChangeState();
    std::lock_guard cache(CacheLock);
    KeyId.clear();
    const Cardinal now = GetTickCount();
    // The first fresh slot of the key wins; expired ones before it are freed on the way.
    for (;;) {
        const auto it = FCacheKeySlots.find(Key);
        if (it == FCacheKeySlots.end())
            return false;
        const int slot = it->second.front();
        const TConfigCacheRecord& r = FConfigCache[size_t(slot)];
        if (Elapsed(r.Ticks, now) < FCacheLeaseTime) {
            KeyId = qzcfg::Own(r.KeyId);
            return true;
        }
        CacheDeactivate(slot);
    }
}

bool TqzConfigManager::GetCacheKeyById(const TIdType& KeyId, QString& Key)
{
    if (!CacheEnabled)
        return false;
    CheckDatabaseChangeState();
    std::lock_guard cache(CacheLock);
    Key.clear();
    const auto it = FCacheIdSlots.constFind(KeyId);
    if (it == FCacheIdSlots.constEnd())
        return false;
    const Cardinal now = GetTickCount();
    // Freeing a slot leaves it in the id's list, so the list can be walked while slots are freed.
    for (const int slot : *it) {
        const TConfigCacheRecord& r = FConfigCache[size_t(slot)];
        if (!r.Active)
            continue;
        if (Elapsed(r.Ticks, now) < FCacheLeaseTime) {
            Key = qzcfg::Own(r.Key);
            return true;
        }
        CacheDeactivate(slot);
    }
    return false;
}

bool TqzConfigManager::CacheHasFresh(const QString& Key)
{
    TIdType id;
    return GetCacheKeyId(Key, id, false);
}

bool TqzConfigManager::SetCacheKeyId(const QString& Key, const TIdType& KeyId)
{
    if (!CacheEnabled || Key.isEmpty() || IsTIdStringEmpty(KeyId))
        return false;
    const QString key = PrepareKey(Key);
    if (CacheHasFresh(key))
        return false;
    std::lock_guard cache(CacheLock);
    // The first inactive slot; a full cache never evicts a live entry.
    if (FCacheFreeSlots.empty())
        return false;
    CacheStore(*FCacheFreeSlots.begin(), key, KeyId);
    return true;
}

bool TqzConfigManager::RemoveKeyFromCache(const QString& Key)
{
    // The whole subtree: a/b/ drops a/b/ and a/b/c/ but not a/bc/. The keys that begin with a text
    // are one range of the ordered index.
    const QString key = PrepareKey(Key);
    std::lock_guard cache(CacheLock);
    auto it = FCacheKeySlots.lower_bound(key);
    while (it != FCacheKeySlots.end() && it->first.startsWith(key)) {
        for (const int slot : it->second) {
            FConfigCache[size_t(slot)].Active = false;
            FCacheFreeSlots.insert(slot);
        }
        it = FCacheKeySlots.erase(it);
    }
    return true;
}

bool TqzConfigManager::RemoveKeyIdFromCache(const TIdType& KeyId)
{
    // The first slot holding the id, active or not.
    std::lock_guard cache(CacheLock);
    const auto it = FCacheIdSlots.constFind(KeyId);
    if (it != FCacheIdSlots.constEnd())
        CacheDeactivate(it->front());
    return true;
}

bool TqzConfigManager::CachedChildExists(const TIdType& ParentId)
{
    std::lock_guard cache(CacheLock);
    QString path;
    const auto ids = FCacheIdSlots.constFind(ParentId);
    if (ids != FCacheIdSlots.constEnd())
        for (const int slot : *ids)
            if (FConfigCache[size_t(slot)].Active) {
                path = FConfigCache[size_t(slot)].Key;
                break;
            }
    if (path.isEmpty())
        return false;
    // The keys below the path follow the path itself in the ordered index.
    auto it = FCacheKeySlots.lower_bound(path);
    if (it != FCacheKeySlots.end() && it->first == path)
        ++it;
    return it != FCacheKeySlots.end() && it->first.startsWith(path);
}

TIdType TqzConfigManager::KId_ClassesStyleIcons() const
{
    std::lock_guard guard(FStateLock);
    return qzcfg::Own(FKId_ClassesStyleIcons);
}

TIdType TqzConfigManager::KId_ClassesContextHelpSys() const
{
    std::lock_guard guard(FStateLock);
    return qzcfg::Own(FKId_ClassesContextHelpSys);
}

TIdType TqzConfigManager::KId_ClassesContextHelpCus() const
{
    std::lock_guard guard(FStateLock);
    return qzcfg::Own(FKId_ClassesContextHelpCus);
}

TIdType TqzConfigManager::KId_ClassesStatus() const
{
    std::lock_guard guard(FStateLock);
    return qzcfg::Own(FKId_ClassesStatus);
}

TIdType TqzConfigManager::KId_ClassesLocale() const
{
    std::lock_guard guard(FStateLock);
    return qzcfg::Own(FKId_ClassesLocale);
}

void TqzConfigManager::LoadClassKeyIds(bool Force)
{
    struct Known {
        const char* Path;
        TIdType TqzConfigManager::*Field;
    };
    static const Known known[] = {
        { "/tevra/Classes/Style/Icons", &TqzConfigManager::FKId_ClassesStyleIcons },
        { "/tevra/Classes/Help/Context/System", &TqzConfigManager::FKId_ClassesContextHelpSys },
        { "/tevra/Classes/Help/Context/Customer", &TqzConfigManager::FKId_ClassesContextHelpCus },
        { "/tevra/Classes/Statuses", &TqzConfigManager::FKId_ClassesStatus },
        { "/tevra/Classes/Behaviour/Local", &TqzConfigManager::FKId_ClassesLocale },
    };
    bool needed = Force;
    {
        std::lock_guard guard(FStateLock);
        for (const Known& k : known)
            needed = needed || IsTIdStringEmpty(this->*k.Field);
    }
    if (!needed)
        return;
    for (const Known& k : known) {
        // Missing nodes are created; the whole path is not taken from the cache.
        const TIdType id = WalkWithRetry(PrepareKey(QString::fromLatin1(k.Path)), true, true);
        std::lock_guard guard(FStateLock);
        this->*k.Field = qzcfg::Own(id);
    }
}

bool TqzConfigManager::SetDatabaseChangeState()
{
    if (!Ft4Mode)
        return true;
    const Cardinal ticks = GetTickCount();
    const bool result
        = SetConfigValue(qzcfg::StatusesPath, QStringLiteral("DatabaseChangeTicks"), Variant(ticks));
    FLastDbChangeTicks = ticks;
    return result;
}

bool TqzConfigManager::CheckDatabaseChangeState()
{
    LoadClassKeyIds(false);
    const Cardinal now = GetTickCount();
    if (Elapsed(FLastDbChangeTicksTest, now) <= FCacheCheckTime)
        return true;
    FLastDbChangeTicksTest = now;
    const Cardinal known = FLastDbChangeTicks;
    const Variant value
        = GetConfigValue(KId_ClassesStatus(), QStringLiteral("DatabaseChangeTicks"), Variant(known), true);
    if (SameTicks(value, Int64(known)))
        return true;
    try {
        FLastDbChangeTicks = Cardinal(value.ToInt64());
    } catch (...) {
    }
    ResetCache();
    return false;
}

bool TqzConfigManager::SetSpecificDatabaseChangeState(const QString& Flag)
{
    return SetConfigValue(qzcfg::StatusesPath, Flag, Variant(GetTickCount()));
}

bool TqzConfigManager::CheckSpecificDatabaseChangeState(const QString& Flag)
{
    Cardinal known = 0;
    {
        std::lock_guard guard(FStateLock);
        for (const TDbChangeFlag& f : FDbChangeFlags)
            if (f.Flag == Flag) {
                known = f.Ticks;
                break;
            }
    }
    if (Elapsed(FLastDbChangeTicksTest, GetTickCount()) <= FCacheCheckTime)
        return true;
    LoadClassKeyIds(false);
    const Variant value = GetConfigValue(KId_ClassesStatus(), Flag, Variant(-1), true);
    if (SameTicks(value, Int64(known)))
        return true;
    const Cardinal ticks = GetTickCount();
    SetConfigValue(qzcfg::StatusesPath, Flag, Variant(ticks));
    std::lock_guard guard(FStateLock);
    auto it = std::find_if(
        FDbChangeFlags.begin(), FDbChangeFlags.end(), [&](const TDbChangeFlag& f) { return f.Flag == Flag; });
    if (it != FDbChangeFlags.end())
        it->Ticks = ticks;
    else
        FDbChangeFlags.push_back({ qzcfg::Own(Flag), ticks });
    return false;
}
