/*
 * Provides a dictionary over std::unordered_map whose default hasher picks qHash when a Qt
 * overload exists and std::hash otherwise. TDictionary has strict members that raise EListError
 * (Add on a duplicate key, Items and SetItems on a missing key) and lenient ones that do not
 * (AddOrSetValue, TryGetValue, GetValue, Find). All of them share the one map FMap. A virtual
 * destructor lets a derived dictionary be destroyed through the base type.
 */
#pragma once

#include "platform/rtl/SysUtils.h"

#include <QHashFunctions>
#include <QString>

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

// Hashes Qt types with qHash and everything else with std::hash.
struct TDictionaryHash {
    template <typename K> std::size_t operator()(const K& Key) const
    {
        // Checked at compile time; the fixed seed 0 makes equal keys hash alike on every call.
        if constexpr (requires { qHash(Key, std::size_t(0)); })
            return static_cast<std::size_t>(qHash(Key, std::size_t(0)));
        else
            return std::hash<K> {}(Key);
    }
};

// A hash-based dictionary: Add raises on a key already present, Items raises on a missing key,
// GetValue answers a default instead. Iteration order is unspecified.
template <typename K, typename V, typename Hash = TDictionaryHash, typename Equal = std::equal_to<K>>
class TDictionary {
public:
    using Map = std::unordered_map<K, V, Hash, Equal>;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    TDictionary() = default;
    explicit TDictionary(int ACapacity)
    {
        // A negative or zero capacity reserves nothing.
        FMap.reserve(static_cast<std::size_t>(ACapacity > 0 ? ACapacity : 0));
    }
    TDictionary(Hash AHash, Equal AEqual)
        : FMap(0, std::move(AHash), std::move(AEqual))
    {
    }
    virtual ~TDictionary() = default;
    TDictionary(const TDictionary&) = default;
    TDictionary(TDictionary&&) noexcept = default;
    TDictionary& operator=(const TDictionary&) = default;
    TDictionary& operator=(TDictionary&&) noexcept = default;

    void Add(const K& Key, const V& Value)
    {
        // try_emplace leaves an existing entry untouched, so a duplicate throws with the map
        // unchanged.
        if (!FMap.try_emplace(Key, Value).second)
            throw EListError(QStringLiteral("Duplicates not allowed"));
    }
    // Replaces the value of an existing key instead of raising.
    void AddOrSetValue(const K& Key, const V& Value) { FMap.insert_or_assign(Key, Value); }
    void AddOrSetValue(const K& Key, V&& Value) { FMap.insert_or_assign(Key, std::move(Value)); }
    void AddOrSetValue(K&& Key, V&& Value) { FMap.insert_or_assign(std::move(Key), std::move(Value)); }
    // Erasing a missing key does nothing.
    void Remove(const K& Key) { FMap.erase(Key); }
    void Clear() { FMap.clear(); }

    bool TryGetValue(const K& Key, V& Value) const
    {
        const auto it = FMap.find(Key);
        if (it == FMap.end())
            return false;
        // Value is assigned only on a hit; on a miss it keeps whatever the caller passed.
        Value = it->second;
        return true;
    }
    V GetValue(const K& Key, const V& Default) const
    {
        const auto it = FMap.find(Key);
        return it == FMap.end() ? Default : it->second;
    }
    bool ContainsKey(const K& Key) const { return FMap.find(Key) != FMap.end(); }
    // A linear scan over all entries that needs operator== on V.
    bool ContainsValue(const V& Value) const
    {
        for (const auto& kv : FMap)
            if (kv.second == Value)
                return true;
        return false;
    }

    // The value of a present key; raises for a missing one.
    V& Items(const K& Key)
    {
        const auto it = FMap.find(Key);
        if (it == FMap.end())
            NotFound();
        return it->second;
    }
    const V& Items(const K& Key) const
    {
        const auto it = FMap.find(Key);
        if (it == FMap.end())
            NotFound();
        return it->second;
    }
    // Goes through Items, so it updates only an existing key and raises for a missing one instead
    // of adding it.
    void SetItems(const K& Key, const V& Value) { Items(Key) = Value; }

    // The value of a present key, or nullptr.
    V* Find(const K& Key)
    {
        const auto it = FMap.find(Key);
        // The pointer stays valid until that key is removed, the map is cleared or the dictionary
        // is destroyed.
        return it == FMap.end() ? nullptr : &it->second;
    }
    const V* Find(const K& Key) const
    {
        const auto it = FMap.find(Key);
        return it == FMap.end() ? nullptr : &it->second;
    }

    // The map's size is narrowed to int.
    int Count() const { return static_cast<int>(FMap.size()); }
    std::vector<K> Keys() const
    {
        // Keys and Values taken with no change in between list their pairs in the same order.
        std::vector<K> result;
        result.reserve(FMap.size());
        for (const auto& kv : FMap)
            result.push_back(kv.first);
        return result;
    }
    std::vector<V> Values() const
    {
        std::vector<V> result;
        result.reserve(FMap.size());
        for (const auto& kv : FMap)
            result.push_back(kv.second);
        return result;
    }

    iterator begin() { return FMap.begin(); }
    iterator end() { return FMap.end(); }
    const_iterator begin() const { return FMap.begin(); }
    const_iterator end() const { return FMap.end(); }

private:
    // Declared noreturn so the Items overloads can fall through to return it->second without a
    // value on the missing path.
    [[noreturn]] static void NotFound() { throw EListError(QStringLiteral("Item not found")); }

    Map FMap;
};
