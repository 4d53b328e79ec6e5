// Path cache and change state of the configuration manager.

#include "infrastructure/qzConfigManager.h"
#include "infrastructure/qzConfigManagerPrivate.h"

#include "platform/rtl/Clock.h"

namespace {

// Tick differences in unsigned 32-bit arithmetic, so that a wrapped counter still counts forward.
Cardinal Elapsed(Cardinal Since, Cardinal Now)
{
    // Example: Since 0xFFFFFFF0 and Now 0x10 give 0x20, so 32 ticks, even though the counter
    // wrapped in between.
    return Cardinal(Now - Since);
}

// An empty or null value never matches. A value that cannot be read as an integer counts as
// different, so the caller takes it for a change.
bool SameTicks(const Variant& Value, Int64 Ticks)
{
    try {
        return !Value.IsEmpty() && !Value.IsNull() && Value.ToInt64() == Ticks;
    } catch (...) {
        return false;
    }
}

} // namespace

bool TqzConfigManager::InitCache()
{
    // Each record goes back to its default, inactive state. No record is added or removed, so
    // SetCacheKeyId reuses these slots.
    std::lock_guard cache(CacheLock);
    for (TConfigCacheRecord& r : FConfigCache)
        r = TConfigCacheRecord();
    return true;
}

bool TqzConfigManager::ResetCache()
{
    // The cache is emptied before the class key ids are looked up. The lookup is not forced, so
    // only ids still empty are read again.
    InitCache();
    LoadClassKeyIds(false);
    return true;
}

bool TqzConfigManager::GetCacheKeyId(const QString& Key, TIdType& KeyId, bool CheckState)
{
    // With the cache off, every lookup misses and the caller goes to the database.
    if (!CacheEnabled)
        return false;
    // The change state takes the database lock: it runs before the cache lock is taken.
    if (CheckState)
        CheckDatabaseChangeState();
    std::lock_guard cache(CacheLock);
    // Cleared first, so a miss hands back an empty id.
    KeyId.clear();
    const Cardinal now = GetTickCount();
    for (TConfigCacheRecord& r : FConfigCache) {
        if (!r.Active || r.Key != Key)
            continue;
        // Keys are compared as stored, and SetCacheKeyId stores them through PrepareKey, so
        // callers must pass the prepared form. An entry past its lease is switched off when met,
        // which frees its slot.
        if (Elapsed(r.Ticks, now) < FCacheLeaseTime) {
            KeyId = qzcfg::Own(r.KeyId);
            return true;
        }
        r.Active = false;
    }
    return false;
}

bool TqzConfigManager::GetCacheKeyById(const TIdType& KeyId, QString& Key)
{
    if (!CacheEnabled)
        return false;
    // This lookup always checks the change state first; GetCacheKeyId does so only when asked.
    CheckDatabaseChangeState();
    std::lock_guard cache(CacheLock);
    Key.clear();
    const Cardinal now = GetTickCount();
    for (TConfigCacheRecord& r : FConfigCache) {
        if (!r.Active || r.KeyId != KeyId)
            continue;
        if (Elapsed(r.Ticks, now) < FCacheLeaseTime) {
            Key = qzcfg::Own(r.Key);
            return true;
        }
        r.Active = false;
    }
    return false;
}

// Skips the change-state check, so SetCacheKeyId cannot reset the cache from inside its own call.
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
    // A fresh entry for the key is kept and false returned. An expired one was switched off by the
    // lookup, so a slot for the new one may be free.
    if (CacheHasFresh(key))
        return false;
    std::lock_guard cache(CacheLock);
    // A full cache never evicts a live entry.
    for (TConfigCacheRecord& r : FConfigCache)
        if (!r.Active) {
            r.Key = qzcfg::Own(key);
            r.KeyId = qzcfg::Own(KeyId);
            r.Ticks = GetTickCount();
            r.Active = true;
            return true;
        }
    return false;
}

bool TqzConfigManager::RemoveKeyFromCache(const QString& Key)
{
    // The whole subtree: a/b/ drops a/b/ and a/b/c/ but not a/bc/.
    const QString key = PrepareKey(Key);
    // Matching is by prefix of the prepared key, as the comment above shows.
    std::lock_guard cache(CacheLock);
    for (TConfigCacheRecord& r : FConfigCache)
        if (r.Key.startsWith(key))
            r.Active = false;
    return true;
}

bool TqzConfigManager::RemoveKeyIdFromCache(const TIdType& KeyId)
{
    std::lock_guard cache(CacheLock);
    // Stops at the first record holding the id.
    for (TConfigCacheRecord& r : FConfigCache)
        if (r.KeyId == KeyId) {
            r.Active = false;
            break;
        }
    return true;
}

TIdType TqzConfigManager::KId_ClassesStyleIcons() const
{
    // These ids are written by LoadClassKeyIds under FStateLock, so each one is read under the
    // same lock.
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
    // Each table row pairs a path with a pointer to the member that holds its id, so one loop
    // checks and fills all five.
    OnWorker([&] {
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
        // Example: with all five ids set and Force false, the function returns without touching
        // the database.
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
    });
}

bool TqzConfigManager::SetDatabaseChangeState()
{
    // With Ft4Mode off, nothing is written and the result is true.
    if (!Ft4Mode)
        return true;
    return OnWorkerResult<bool>([&] {
        const Cardinal ticks = GetTickCount();
        const bool result
            = SetConfigValue(qzcfg::StatusesPath, QStringLiteral("DatabaseChangeTicks"), Variant(ticks));
        // The local copy takes this process's own stamp, so its next check does not treat its own
        // write as someone else's change.
        FLastDbChangeTicks = ticks;
        return result;
    });
}

bool TqzConfigManager::CheckDatabaseChangeState()
{
    return OnWorkerResult<bool>([&] {
        LoadClassKeyIds(false);
        const Cardinal now = GetTickCount();
        // The database is read at most once per FCacheCheckTime ticks. Inside that window the
        // state is taken as unchanged.
        if (Elapsed(FLastDbChangeTicksTest, now) <= FCacheCheckTime)
            return true;
        FLastDbChangeTicksTest = now;
        const Cardinal known = FLastDbChangeTicks;
        const Variant value = GetConfigValue(
            KId_ClassesStatus(), QStringLiteral("DatabaseChangeTicks"), Variant(known), true);
        if (SameTicks(value, Int64(known)))
            return true;
        // A value that cannot be converted leaves the known stamp as it was; the cache is still
        // reset.
        try {
            FLastDbChangeTicks = Cardinal(value.ToInt64());
        } catch (...) {
        }
        // False tells the caller that the state changed and the cache was emptied.
        ResetCache();
        return false;
    });
}

bool TqzConfigManager::SetSpecificDatabaseChangeState(const QString& Flag)
{
    return SetConfigValue(qzcfg::StatusesPath, Flag, Variant(GetTickCount()));
}

bool TqzConfigManager::CheckSpecificDatabaseChangeState(const QString& Flag)
{
    return OnWorkerResult<bool>([&] {
        // 0 when this process has not yet recorded the flag.
        Cardinal known = 0;
        {
            std::lock_guard guard(FStateLock);
            for (const TDbChangeFlag& f : FDbChangeFlags)
                if (f.Flag == Flag) {
                    known = f.Ticks;
                    break;
                }
        }
        // The window is measured from the last general check in CheckDatabaseChangeState; this
        // method does not move it.
        if (Elapsed(FLastDbChangeTicksTest, GetTickCount()) <= FCacheCheckTime)
            return true;
        LoadClassKeyIds(false);
        const Variant value = GetConfigValue(KId_ClassesStatus(), Flag, Variant(-1), true);
        if (SameTicks(value, Int64(known)))
            return true;
        const Cardinal ticks = GetTickCount();
        // On a change, a new stamp is written back and also recorded here. The next call then
        // matches until another writer changes the flag, so each change outside this process gives
        // one false result.
        SetConfigValue(qzcfg::StatusesPath, Flag, Variant(ticks));
        std::lock_guard guard(FStateLock);
        auto it = std::find_if(FDbChangeFlags.begin(), FDbChangeFlags.end(),
            [&](const TDbChangeFlag& f) { return f.Flag == Flag; });
        if (it != FDbChangeFlags.end())
            it->Ticks = ticks;
        else
            FDbChangeFlags.push_back({ qzcfg::Own(Flag), ticks });
        return false;
    });
}
