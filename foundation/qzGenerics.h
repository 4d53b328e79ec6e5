#pragma once

#include "platform/rtl/Generics.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// The dictionary of the own code: the platform's dictionary with GetValue(Key, Default).
// Keys are compared exactly; the enumeration order is unspecified.
template <typename K, typename V> class TqzDictionary : public TDictionary<K, V> {
public:
    using TDictionary<K, V>::TDictionary;

    // Makes room for Capacity entries so that filling an empty dictionary does not rehash; a
    // dictionary that holds entries is left as it is.
    void Reserve(int Capacity)
    {
        if (this->Count() == 0 && Capacity > 0)
            static_cast<TDictionary<K, V>&>(*this) = TDictionary<K, V>(Capacity);
    }
};

// A dictionary for many entries filled in one go: the entries lie in a few large blocks in the
// order they were added (the place of a removed entry is reused), found through an index of
// their hashes with open addressing. Entries never move, so a pointer to one stays valid until it
// is removed. Inserts may take the key's hash made before, so that a key filed in many
// dictionaries is hashed once. Entries added as new ones (AddNew) reach the index at the next
// look-up, in one pass: filling many dictionaries side by side then touches none of their indexes.
// Keys are compared exactly; the enumeration order is unspecified.
template <typename K, typename V, typename Hash = TDictionaryHash, typename Equal = std::equal_to<K>>
class TqzBlockDictionary {
public:
    using value_type = std::pair<const K, V>;

private:
    struct Slot {
        bool Alive;
        std::size_t HashValue;
        alignas(value_type) unsigned char Raw[sizeof(value_type)];
        value_type& Value() { return *std::launder(reinterpret_cast<value_type*>(Raw)); }
    };
    struct Block {
        std::unique_ptr<Slot[]> Slots;
        std::size_t Capacity = 0;
        std::size_t Used = 0;
    };
    // No entry with a zero hash is an empty bucket, with a hash of one a removed entry's.
    struct Bucket {
        std::size_t HashValue = 0;
        Slot* Entry = nullptr;
    };

    template <bool Const> class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<const K, V>;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iter() = default;
        Iter(const std::vector<Block>* Blocks, std::size_t B, std::size_t S)
            : FBlocks(Blocks)
            , FBlock(B)
            , FSlot(S)
        {
            Settle();
        }
        operator Iter<true>() const requires(!Const) { return Iter<true>(FBlocks, FBlock, FSlot); }
        reference operator*() const { return (*FBlocks)[FBlock].Slots[FSlot].Value(); }
        pointer operator->() const { return &**this; }
        Iter& operator++()
        {
            ++FSlot;
            Settle();
            return *this;
        }
        Iter operator++(int)
        {
            Iter old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iter& Other) const { return FBlock == Other.FBlock && FSlot == Other.FSlot; }

    private:
        // Moves on to the next live entry, or to the end.
        void Settle()
        {
            while (FBlock < FBlocks->size()) {
                const Block& block = (*FBlocks)[FBlock];
                while (FSlot < block.Used && !block.Slots[FSlot].Alive)
                    ++FSlot;
                if (FSlot < block.Used)
                    return;
                ++FBlock;
                FSlot = 0;
            }
            FSlot = 0;
        }

        const std::vector<Block>* FBlocks = nullptr;
        std::size_t FBlock = 0;
        std::size_t FSlot = 0;
    };

public:
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    TqzBlockDictionary() = default;
    explicit TqzBlockDictionary(int ACapacity) { Reserve(ACapacity); }
    ~TqzBlockDictionary() { DestroyAll(); }
    TqzBlockDictionary(const TqzBlockDictionary& Other)
    {
        Reserve(Other.Count());
        for (const auto& [key, value] : Other)
            AddOrSetValue(key, value);
    }
    TqzBlockDictionary(TqzBlockDictionary&& Other) noexcept { Swap(Other); }
    TqzBlockDictionary& operator=(const TqzBlockDictionary& Other)
    {
        if (this != &Other) {
            TqzBlockDictionary copy(Other);
            Swap(copy);
        }
        return *this;
    }
    TqzBlockDictionary& operator=(TqzBlockDictionary&& Other) noexcept
    {
        if (this != &Other) {
            TqzBlockDictionary gone(std::move(*this));
            Swap(Other);
        }
        return *this;
    }

    // The hash an insert may be given for Key.
    static std::size_t HashOf(const K& Key) { return Hash {}(Key); }

    void Add(const K& Key, const V& Value)
    {
        if (Find(Key))
            throw EListError(QStringLiteral("Duplicates not allowed"));
        AddOrSetValue(Key, Value);
    }
    void AddOrSetValue(const K& Key, const V& Value) { Put(Key, HashOf(Key), Value); }
    void AddOrSetValue(const K& Key, V&& Value) { Put(Key, HashOf(Key), std::move(Value)); }
    // KeyHash is HashOf(Key).
    void AddOrSetValue(const K& Key, std::size_t KeyHash, V&& Value) { Put(Key, KeyHash, std::move(Value)); }
    // Adds an entry whose key the dictionary does not hold (the caller makes sure of that);
    // KeyHash is HashOf(Key).
    void AddNew(const K& Key, std::size_t KeyHash, V&& Value)
    {
        Slot* slot = TakeSlot();
        new (slot->Raw) value_type(Key, std::move(Value));
        Settle(slot, KeyHash);
        FPending.push_back(slot);
        FIndexPending.store(true, std::memory_order_relaxed);
    }
    void Remove(const K& Key)
    {
        Bucket* bucket = FindBucket(Key, HashOf(Key));
        if (!bucket)
            return;
        Slot* slot = bucket->Entry;
        slot->Value().~value_type();
        slot->Alive = false;
        FFree.push_back(slot);
        *bucket = Bucket { 1, nullptr };
        --FCount;
        ++FRemoved;
    }
    void Clear()
    {
        DestroyAll();
        FBlocks.clear();
        FIndex.clear();
        FFree.clear();
        FPending.clear();
        FIndexPending.store(false, std::memory_order_relaxed);
        FCount = 0;
        FRemoved = 0;
    }

    bool TryGetValue(const K& Key, V& Value) const
    {
        const V* found = Find(Key);
        if (!found)
            return false;
        Value = *found;
        return true;
    }
    V GetValue(const K& Key, const V& Default) const
    {
        const V* found = Find(Key);
        return found ? *found : Default;
    }
    bool ContainsKey(const K& Key) const { return Find(Key) != nullptr; }
    bool ContainsValue(const V& Value) const
    {
        for (const auto& kv : *this)
            if (kv.second == Value)
                return true;
        return false;
    }

    // The value of a present key; raises for a missing one.
    V& Items(const K& Key)
    {
        V* found = Find(Key);
        if (!found)
            NotFound();
        return *found;
    }
    const V& Items(const K& Key) const
    {
        const V* found = Find(Key);
        if (!found)
            NotFound();
        return *found;
    }
    void SetItems(const K& Key, const V& Value) { Items(Key) = Value; }

    // The value of a present key, or nullptr.
    V* Find(const K& Key)
    {
        Bucket* bucket = FindBucket(Key, HashOf(Key));
        return bucket ? &bucket->Entry->Value().second : nullptr;
    }
    const V* Find(const K& Key) const { return const_cast<TqzBlockDictionary*>(this)->Find(Key); }

    int Count() const { return static_cast<int>(FCount); }
    std::vector<K> Keys() const
    {
        std::vector<K> result;
        result.reserve(FCount);
        for (const auto& kv : *this)
            result.push_back(kv.first);
        return result;
    }
    std::vector<V> Values() const
    {
        std::vector<V> result;
        result.reserve(FCount);
        for (const auto& kv : *this)
            result.push_back(kv.second);
        return result;
    }

    // Makes room for Capacity entries, so that adding up to that many allocates nothing more.
    void Reserve(int Capacity)
    {
        if (Capacity <= 0)
            return;
        IndexPending();
        const std::size_t wanted = std::size_t(Capacity);
        if (!IndexHolds(wanted))
            Rehash(wanted);
        std::size_t room = FFree.size();
        if (!FBlocks.empty())
            room += FBlocks.back().Capacity - FBlocks.back().Used;
        if (FCount + room < wanted)
            AddBlock(wanted - FCount - room);
    }

    iterator begin() { return iterator(&FBlocks, 0, 0); }
    iterator end() { return iterator(&FBlocks, FBlocks.size(), 0); }
    const_iterator begin() const { return const_iterator(&FBlocks, 0, 0); }
    const_iterator end() const { return const_iterator(&FBlocks, FBlocks.size(), 0); }

private:
    [[noreturn]] static void NotFound() { throw EListError(QStringLiteral("Item not found")); }

    void Swap(TqzBlockDictionary& Other) noexcept
    {
        std::swap(FBlocks, Other.FBlocks);
        std::swap(FIndex, Other.FIndex);
        std::swap(FFree, Other.FFree);
        std::swap(FCount, Other.FCount);
        std::swap(FRemoved, Other.FRemoved);
        std::swap(FPending, Other.FPending);
        const bool pending = FIndexPending.load(std::memory_order_relaxed);
        FIndexPending.store(Other.FIndexPending.load(std::memory_order_relaxed), std::memory_order_relaxed);
        Other.FIndexPending.store(pending, std::memory_order_relaxed);
    }

    // Files the entries added as new ones in the index. Look-ups of a const dictionary may come
    // from several threads, so the first of them does it while the others wait.
    void IndexPending()
    {
        if (!FIndexPending.load(std::memory_order_acquire))
            return;
        static std::mutex lock;
        const std::lock_guard<std::mutex> guard(lock);
        if (!FIndexPending.load(std::memory_order_relaxed))
            return;
        if (!IndexHolds(FCount))
            Rehash(FCount);
        const std::size_t mask = FIndex.size() - 1;
        for (Slot* slot : FPending) {
            if (!slot->Alive)
                continue;
            std::size_t i = slot->HashValue & mask;
            while (FIndex[i].Entry)
                i = (i + 1) & mask;
            if (FIndex[i].HashValue == 1)
                --FRemoved;
            FIndex[i] = Bucket { slot->HashValue, slot };
        }
        std::vector<Slot*>().swap(FPending);
        FIndexPending.store(false, std::memory_order_release);
    }

    void DestroyAll()
    {
        for (Block& block : FBlocks)
            for (std::size_t i = 0; i < block.Used; ++i)
                if (block.Slots[i].Alive)
                    block.Slots[i].Value().~value_type();
    }

    // The index stays at most three quarters full, removed entries' buckets included.
    bool IndexHolds(std::size_t Entries) const { return (Entries + FRemoved) * 4 <= FIndex.size() * 3; }

    void Rehash(std::size_t Entries)
    {
        std::size_t size = 16;
        while (Entries * 4 > size * 3)
            size *= 2;
        std::vector<Bucket> index(size);
        const std::size_t mask = size - 1;
        for (const Bucket& bucket : FIndex)
            if (bucket.Entry) {
                std::size_t i = bucket.HashValue & mask;
                while (index[i].Entry)
                    i = (i + 1) & mask;
                index[i] = bucket;
            }
        FIndex = std::move(index);
        FRemoved = 0;
    }

    void AddBlock(std::size_t Capacity)
    {
        Block block;
        block.Slots.reset(new Slot[Capacity]);
        block.Capacity = Capacity;
        FBlocks.push_back(std::move(block));
    }

    Bucket* FindBucket(const K& Key, std::size_t KeyHash)
    {
        if (FCount == 0)
            return nullptr;
        IndexPending();
        const std::size_t mask = FIndex.size() - 1;
        for (std::size_t i = KeyHash & mask;; i = (i + 1) & mask) {
            Bucket& bucket = FIndex[i];
            if (!bucket.Entry) {
                if (bucket.HashValue == 0)
                    return nullptr;
            } else if (bucket.HashValue == KeyHash && Equal {}(bucket.Entry->Value().first, Key))
                return &bucket;
        }
    }

    template <typename T> void Put(const K& Key, std::size_t KeyHash, T&& Value)
    {
        if (Bucket* bucket = FindBucket(Key, KeyHash)) {
            bucket->Entry->Value().second = std::forward<T>(Value);
            return;
        }
        if (!IndexHolds(FCount + 1))
            Rehash(std::max<std::size_t>(FCount + 1, FCount * 2));
        Slot* slot = TakeSlot();
        new (slot->Raw) value_type(Key, std::forward<T>(Value));
        Settle(slot, KeyHash);
        // The first bucket that is free: empty, or a removed entry's.
        const std::size_t mask = FIndex.size() - 1;
        std::size_t i = KeyHash & mask;
        while (FIndex[i].Entry)
            i = (i + 1) & mask;
        if (FIndex[i].HashValue == 1)
            --FRemoved;
        FIndex[i] = Bucket { KeyHash, slot };
    }

    // The place of the next entry: a removed entry's, or the next of the last block.
    Slot* TakeSlot()
    {
        if (!FFree.empty())
            return FFree.back();
        if (FBlocks.empty() || FBlocks.back().Used == FBlocks.back().Capacity)
            AddBlock(std::max<std::size_t>(16, FCount));
        Block& block = FBlocks.back();
        Slot* slot = &block.Slots[block.Used];
        slot->Alive = false;
        return slot;
    }

    // Counts the entry just built in the place TakeSlot gave.
    void Settle(Slot* Taken, std::size_t KeyHash)
    {
        Taken->Alive = true;
        Taken->HashValue = KeyHash;
        if (!FFree.empty() && FFree.back() == Taken)
            FFree.pop_back();
        else
            ++FBlocks.back().Used;
        ++FCount;
    }

    std::vector<Block> FBlocks;
    std::vector<Bucket> FIndex;
    std::vector<Slot*> FFree;
    std::size_t FCount = 0;
    std::size_t FRemoved = 0;
    // Entries added as new ones that the index does not hold yet.
    std::vector<Slot*> FPending;
    std::atomic<bool> FIndexPending { false };
};
