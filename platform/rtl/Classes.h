#pragma once

#include "platform/rtl/CaseMap.h"
#include "platform/rtl/SysUtils.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

enum TDuplicates { dupIgnore, dupAccept, dupError };

// What the string lists need to know of their text type: UTF-16 (QString) or 8-bit (QByteArray).
template <typename S> struct TStringTraits;

template <> struct TStringTraits<QString> {
    using Char = QChar;
    static QString Lit(const char* Text) { return QString::fromLatin1(Text); }
    static Char LitChar(char C) { return QChar::fromLatin1(C); }
    static unsigned Code(Char C) { return C.unicode(); }
    static int CompareStr(const QString& A, const QString& B) { return WideCompareStr(A, B); }
    static int CompareText(const QString& A, const QString& B) { return WideCompareText(A, B); }
};

template <> struct TStringTraits<QByteArray> {
    using Char = char;
    static QByteArray Lit(const char* Text) { return QByteArray(Text); }
    static Char LitChar(char C) { return C; }
    static unsigned Code(Char C) { return static_cast<unsigned char>(C); }
    static int CompareStr(const QByteArray& A, const QByteArray& B) { return AnsiCompareStr(A, B); }
    static int CompareText(const QByteArray& A, const QByteArray& B) { return AnsiCompareText(A, B); }
};

// The abstract string list: names and values, comma and delimited text, CR LF text. Objects are
// plain pointers that the list holds and never frees.
template <typename S> class TStringsT {
public:
    using String = S;
    using Traits = TStringTraits<S>;
    using Char = typename Traits::Char;

    virtual ~TStringsT() = default;

    // Storage; descendants provide these.
    virtual int Count() const = 0;
    virtual S Get(int Index) const = 0;
    virtual void Put(int Index, const S& Value) = 0;
    virtual void* GetObject(int Index) const = 0;
    virtual void PutObject(int Index, void* Obj) = 0;
    virtual void InsertObject(int Index, const S& Value, void* Obj) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;

    virtual int AddObject(const S& Value, void* Obj)
    {
        const int index = Count();
        InsertObject(index, Value, Obj);
        return index;
    }
    int Add(const S& Value) { return AddObject(Value, nullptr); }
    int AddPair(const S& Name, const S& Value) { return Add(Name + S(1, FNameValueSeparator) + Value); }
    void Insert(int Index, const S& Value) { InsertObject(Index, Value, nullptr); }
    void Append(const S& Value) { Add(Value); }

    // Comparison of two entries; the plain list compares without case.
    virtual int CompareStrings(const S& S1, const S& S2) const { return Traits::CompareText(S1, S2); }

    virtual int IndexOf(const S& Value) const
    {
        for (int i = 0, n = Count(); i < n; ++i)
            if (CompareStrings(Get(i), Value) == 0)
                return i;
        return -1;
    }
    int IndexOfObject(const void* Obj) const
    {
        for (int i = 0, n = Count(); i < n; ++i)
            if (GetObject(i) == Obj)
                return i;
        return -1;
    }
    int IndexOfName(const S& Name) const
    {
        for (int i = 0, n = Count(); i < n; ++i) {
            const S item = Get(i);
            const auto p = item.indexOf(FNameValueSeparator);
            if (p >= 0 && CompareStrings(item.left(p), Name) == 0)
                return i;
        }
        return -1;
    }

    S Strings(int Index) const { return Get(Index); }
    void SetStrings(int Index, const S& Value) { Put(Index, Value); }
    S operator[](int Index) const { return Get(Index); }
    void* Objects(int Index) const { return GetObject(Index); }
    void SetObjects(int Index, void* Obj) { PutObject(Index, Obj); }

    // The part before the first separator; empty when there is none.
    S Names(int Index) const
    {
        const S item = Get(Index);
        const auto p = item.indexOf(FNameValueSeparator);
        return p >= 0 ? item.left(p) : S();
    }
    S Values(const S& Name) const
    {
        const int i = IndexOfName(Name);
        return i >= 0 ? ValueFromIndex(i) : S();
    }
    // An empty value removes the entry; a new name is appended.
    virtual void SetValues(const S& Name, const S& Value)
    {
        int i = IndexOfName(Name);
        if (!Value.isEmpty()) {
            if (i < 0)
                i = Add(S());
            Put(i, Name + S(1, FNameValueSeparator) + Value);
        } else if (i >= 0) {
            Delete(i);
        }
    }
    // The part behind the first separator; empty when there is none.
    S ValueFromIndex(int Index) const
    {
        const S item = Get(Index);
        const auto p = item.indexOf(FNameValueSeparator);
        return p >= 0 ? item.mid(p + 1) : S();
    }
    virtual void SetValueFromIndex(int Index, const S& Value)
    {
        if (!Value.isEmpty())
            Put(Index, Names(Index) + S(1, FNameValueSeparator) + Value);
        else
            Delete(Index);
    }

    Char Delimiter() const { return FDelimiter; }
    void SetDelimiter(Char Value) { FDelimiter = Value; }
    Char QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(Char Value) { FQuoteChar = Value; }
    Char NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(Char Value) { FNameValueSeparator = Value; }
    bool StrictDelimiter() const { return FStrictDelimiter; }
    void SetStrictDelimiter(bool Value) { FStrictDelimiter = Value; }
    S LineBreak() const { return FLineBreak; }
    void SetLineBreak(const S& Value) { FLineBreak = Value; }

    // Entries joined by Delimiter; an entry holding the delimiter, the quote or (unless strict) a
    // character up to the blank is quoted with its quotes doubled. One empty entry is written as "".
    S DelimitedText() const { return JoinDelimited(FDelimiter, FQuoteChar, FStrictDelimiter); }
    void SetDelimitedText(const S& Value) { SplitDelimited(Value, FDelimiter, FQuoteChar, FStrictDelimiter); }

    // The same with "," and '"', never strict.
    S CommaText() const { return JoinDelimited(Traits::LitChar(','), Traits::LitChar('"'), false); }
    void SetCommaText(const S& Value)
    {
        SplitDelimited(Value, Traits::LitChar(','), Traits::LitChar('"'), false);
    }

    // Every entry followed by LineBreak (CR LF).
    S Text() const
    {
        S result;
        for (int i = 0, n = Count(); i < n; ++i) {
            result += Get(i);
            result += FLineBreak;
        }
        return result;
    }
    // Lines end at CR LF, LF or CR; a last line without a break is kept.
    void SetText(const S& Value)
    {
        BeginUpdate();
        Clear();
        const qsizetype n = Value.size();
        qsizetype p = 0;
        while (p < n) {
            const qsizetype start = p;
            while (p < n && Traits::Code(Value[p]) != 10 && Traits::Code(Value[p]) != 13)
                ++p;
            Add(Value.mid(start, p - start));
            if (p < n && Traits::Code(Value[p]) == 13)
                ++p;
            if (p < n && Traits::Code(Value[p]) == 10)
                ++p;
        }
        EndUpdate();
    }

    void AddStrings(const TStringsT& Source)
    {
        BeginUpdate();
        for (int i = 0, n = Source.Count(); i < n; ++i)
            AddObject(Source.Get(i), Source.GetObject(i));
        EndUpdate();
    }
    // Entries, objects and the text settings of Source.
    virtual void Assign(const TStringsT& Source)
    {
        if (&Source == this)
            return;
        BeginUpdate();
        Clear();
        FDelimiter = Source.FDelimiter;
        FQuoteChar = Source.FQuoteChar;
        FNameValueSeparator = Source.FNameValueSeparator;
        FStrictDelimiter = Source.FStrictDelimiter;
        FLineBreak = Source.FLineBreak;
        AddStrings(Source);
        EndUpdate();
    }

    virtual void Exchange(int Index1, int Index2)
    {
        const S s = Get(Index1);
        void* o = GetObject(Index1);
        Put(Index1, Get(Index2));
        PutObject(Index1, GetObject(Index2));
        Put(Index2, s);
        PutObject(Index2, o);
    }
    void Move(int CurIndex, int NewIndex)
    {
        if (CurIndex == NewIndex)
            return;
        const S s = Get(CurIndex);
        void* o = GetObject(CurIndex);
        Delete(CurIndex);
        InsertObject(NewIndex, s, o);
    }
    // Same entries in the same order, compared exactly.
    bool Equals(const TStringsT& Other) const
    {
        if (Count() != Other.Count())
            return false;
        for (int i = 0, n = Count(); i < n; ++i)
            if (Get(i) != Other.Get(i))
                return false;
        return true;
    }
    QList<S> ToList() const
    {
        QList<S> result;
        result.reserve(Count());
        for (int i = 0, n = Count(); i < n; ++i)
            result.append(Get(i));
        return result;
    }
    std::vector<S> ToVector() const
    {
        std::vector<S> result;
        result.reserve(Count());
        for (int i = 0, n = Count(); i < n; ++i)
            result.push_back(Get(i));
        return result;
    }

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate()
    {
        if (FUpdateCount > 0)
            --FUpdateCount;
    }
    int UpdateCount() const { return FUpdateCount; }

    // Range-for over the entries.
    class const_iterator {
    public:
        const_iterator(const TStringsT* List, int Index)
            : FList(List)
            , FIndex(Index)
        {
        }
        S operator*() const { return FList->Get(FIndex); }
        const_iterator& operator++()
        {
            ++FIndex;
            return *this;
        }
        bool operator!=(const const_iterator& Other) const { return FIndex != Other.FIndex; }
        bool operator==(const const_iterator& Other) const { return FIndex == Other.FIndex; }

    private:
        const TStringsT* FList;
        int FIndex;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, Count()); }

protected:
    TStringsT() = default;
    TStringsT(const TStringsT&) = default;
    TStringsT& operator=(const TStringsT&) = default;

    [[noreturn]] static void IndexError(int Index)
    {
        throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    }

private:
    static bool IsBlank(Char C)
    {
        const unsigned c = Traits::Code(C);
        return c <= 32;
    }

    S JoinDelimited(Char Delim, Char Quote, bool Strict) const
    {
        const int n = Count();
        if (n == 1 && Get(0).isEmpty())
            return S(2, Quote);
        S result;
        for (int i = 0; i < n; ++i) {
            const S item = Get(i);
            bool quote = false;
            for (qsizetype k = 0; k < item.size() && !quote; ++k) {
                const Char c = item[k];
                quote
                    = c == Delim || c == Quote || (!Strict && Traits::Code(c) >= 1 && Traits::Code(c) <= 32);
            }
            if (i > 0)
                result += Delim;
            if (quote) {
                result += Quote;
                for (qsizetype k = 0; k < item.size(); ++k) {
                    if (item[k] == Quote)
                        result += Quote;
                    result += item[k];
                }
                result += Quote;
            } else {
                result += item;
            }
        }
        return result;
    }

    // Non-strict: blanks around and between entries separate them as the delimiter does, quoted
    // entries keep their blanks and read doubled quotes as one; a trailing delimiter gives a last
    // empty entry.
    void SplitDelimited(const S& Value, Char Delim, Char Quote, bool Strict)
    {
        BeginUpdate();
        Clear();
        const qsizetype n = Value.size();
        qsizetype p = 0;
        auto skipBlanks = [&] {
            if (!Strict)
                while (p < n && IsBlank(Value[p]))
                    ++p;
        };
        skipBlanks();
        while (p < n) {
            S item;
            if (Value[p] == Quote) {
                ++p;
                while (p < n) {
                    if (Value[p] == Quote) {
                        if (p + 1 < n && Value[p + 1] == Quote) {
                            item += Quote;
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    item += Value[p];
                    ++p;
                }
            } else {
                const qsizetype start = p;
                while (p < n && (Strict || !IsBlank(Value[p])) && Value[p] != Delim)
                    ++p;
                item = Value.mid(start, p - start);
            }
            Add(item);
            skipBlanks();
            if (p < n && Value[p] == Delim) {
                if (p + 1 == n)
                    Add(S());
                ++p;
                skipBlanks();
            }
        }
        EndUpdate();
    }

    Char FDelimiter = Traits::LitChar(',');
    Char FQuoteChar = Traits::LitChar('"');
    Char FNameValueSeparator = Traits::LitChar('=');
    bool FStrictDelimiter = false;
    S FLineBreak = Traits::Lit("\r\n");
    int FUpdateCount = 0;
};

// The concrete list: optionally sorted (then Add keeps the order and Duplicates decides about equal
// entries), compared with or without case.
template <typename S> class TStringListT : public TStringsT<S> {
public:
    using Base = TStringsT<S>;
    using Traits = typename Base::Traits;
    using Base::Add;
    // Negative when the entry at Index1 comes first.
    using TStringListSortCompare = std::function<int(TStringListT& List, int Index1, int Index2)>;

    TStringListT() = default;
    TStringListT(const TStringListT&) = default;
    TStringListT(TStringListT&&) noexcept = default;
    TStringListT& operator=(const TStringListT&) = default;
    TStringListT& operator=(TStringListT&&) noexcept = default;
    TStringListT(std::initializer_list<S> Items)
    {
        for (const S& s : Items)
            Add(s);
    }

    int Count() const override { return static_cast<int>(FList.size()); }
    S Get(int Index) const override { return Item(Index).Str; }
    void Put(int Index, const S& Value) override
    {
        if (FSorted)
            SortedError();
        Item(Index).Str = Value;
    }
    void* GetObject(int Index) const override { return Item(Index).Obj; }
    void PutObject(int Index, void* Obj) override { Item(Index).Obj = Obj; }
    void InsertObject(int Index, const S& Value, void* Obj) override
    {
        if (FSorted)
            SortedError();
        if (Index < 0 || Index > Count())
            Base::IndexError(Index);
        FList.insert(FList.begin() + Index, Entry { Value, Obj });
    }
    void Delete(int Index) override
    {
        Item(Index);
        FList.erase(FList.begin() + Index);
    }
    void Clear() override { FList.clear(); }

    int AddObject(const S& Value, void* Obj) override
    {
        if (!FSorted) {
            FList.push_back(Entry { Value, Obj });
            return Count() - 1;
        }
        int index = 0;
        if (Find(Value, index)) {
            if (FDuplicates == dupIgnore)
                return index;
            if (FDuplicates == dupError)
                throw EStringListError(QStringLiteral("String list does not allow duplicates"));
        }
        FList.insert(FList.begin() + index, Entry { Value, Obj });
        return index;
    }

    // A sorted list keeps its order: the changed entry is taken out and added again.
    void SetValues(const S& Name, const S& Value) override
    {
        if (!FSorted) {
            Base::SetValues(Name, Value);
            return;
        }
        const int i = this->IndexOfName(Name);
        if (i >= 0)
            Delete(i);
        if (!Value.isEmpty())
            Add(Name + S(1, this->NameValueSeparator()) + Value);
    }
    void SetValueFromIndex(int Index, const S& Value) override
    {
        if (!FSorted) {
            Base::SetValueFromIndex(Index, Value);
            return;
        }
        const S name = this->Names(Index);
        Delete(Index);
        if (!Value.isEmpty())
            Add(name + S(1, this->NameValueSeparator()) + Value);
    }

    int CompareStrings(const S& S1, const S& S2) const override
    {
        return FCaseSensitive ? Traits::CompareStr(S1, S2) : Traits::CompareText(S1, S2);
    }

    int IndexOf(const S& Value) const override
    {
        if (!FSorted)
            return Base::IndexOf(Value);
        int index = 0;
        return Find(Value, index) ? index : -1;
    }

    // Binary search of a sorted list: true with the first equal entry's index, otherwise false with
    // the index where Value belongs.
    bool Find(const S& Value, int& Index) const
    {
        int lo = 0;
        int hi = Count() - 1;
        bool found = false;
        while (lo <= hi) {
            const int mid = lo + (hi - lo) / 2;
            const int c = CompareStrings(FList[mid].Str, Value);
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (c == 0)
                    found = true;
            }
        }
        Index = lo;
        return found;
    }

    void Sort()
    {
        CustomSort([](TStringListT& list, int a, int b) {
            return list.CompareStrings(list.FList[a].Str, list.FList[b].Str);
        });
    }
    // Sorts by Compare (stable); Compare sees the list as it was before the sort.
    void CustomSort(const TStringListSortCompare& Compare)
    {
        if (Count() < 2)
            return;
        std::vector<int> order(FList.size());
        for (int i = 0; i < Count(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(*this, a, b) < 0; });
        std::vector<Entry> sorted;
        sorted.reserve(FList.size());
        for (int i : order)
            sorted.push_back(FList[i]);
        FList = std::move(sorted);
    }

    void Exchange(int Index1, int Index2) override { std::swap(Item(Index1), Item(Index2)); }

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value)
    {
        if (Value && !FSorted)
            Sort();
        FSorted = Value;
    }
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value)
    {
        if (Value == FCaseSensitive)
            return;
        FCaseSensitive = Value;
        if (FSorted)
            Sort();
    }
    int Capacity() const { return static_cast<int>(FList.capacity()); }
    void SetCapacity(int Value)
    {
        if (Value > 0)
            FList.reserve(static_cast<std::size_t>(Value));
    }

private:
    struct Entry {
        S Str;
        void* Obj = nullptr;
    };

    [[noreturn]] static void SortedError()
    {
        throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
    }
    Entry& Item(int Index)
    {
        if (Index < 0 || Index >= Count())
            Base::IndexError(Index);
        return FList[static_cast<std::size_t>(Index)];
    }
    const Entry& Item(int Index) const
    {
        if (Index < 0 || Index >= Count())
            Base::IndexError(Index);
        return FList[static_cast<std::size_t>(Index)];
    }

    std::vector<Entry> FList;
    bool FSorted = false;
    TDuplicates FDuplicates = dupIgnore;
    bool FCaseSensitive = false;
};

// UTF-16 string lists.
using TStrings = TStringsT<QString>;
using TStringList = TStringListT<QString>;

// 8-bit (Windows-1252) string lists; the foundation's TAnsiStrings/TAnsiStringList build on these.
using TAnsiStringsBase = TStringsT<QByteArray>;
using TAnsiStringListBase = TStringListT<QByteArray>;

extern template class TStringsT<QString>;
extern template class TStringListT<QString>;
extern template class TStringsT<QByteArray>;
extern template class TStringListT<QByteArray>;
