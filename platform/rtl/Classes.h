#pragma once

#include "platform/rtl/CaseMap.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threading.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

enum TDuplicates { dupIgnore, dupAccept, dupError };

// The failures of a string list; each list kind words them in its own language.
enum TStringListErrorKind { slIndexError, slSortedListError, slDuplicateError };

QZ_DECLARE_EXCEPTION(EStreamError, Exception)
QZ_DECLARE_EXCEPTION(EFOpenError, EStreamError)
QZ_DECLARE_EXCEPTION(EFCreateError, EStreamError)
QZ_DECLARE_EXCEPTION(EWriteError, EStreamError)
QZ_DECLARE_EXCEPTION(EReadError, EStreamError)
QZ_DECLARE_EXCEPTION(EResNotFound, Exception)

// The bytes of a file that a string list loads: a regular file, read to its end. EFOpenError when
// there is none under that name, it cannot be opened, or it is a folder, pipe or device.
QByteArray ReadStringListFile(const QString& FileName);
// Loaded bytes as UTF-16 text: by their byte-order mark (UTF-16 of either byte order, UTF-8), and
// without one as UTF-8 when they are valid UTF-8, else as Windows-1252.
QString DecodeStringListText(const QByteArray& Bytes);

// What the string lists need to know of their text type: UTF-16 (QString) or 8-bit (QByteArray).
template <typename S> struct TStringTraits;

// The comparison key a sort may make per entry: none for UTF-16 lists, bytes for 8-bit lists (see
// TStringListT::HasCompareKeys).
struct TNoCompareKey { };

template <> struct TStringTraits<QString> {
    using Char = QChar;
    using CompareKey = TNoCompareKey;
    static QString Lit(const char* Text) { return QString::fromLatin1(Text); }
    static Char LitChar(char C) { return QChar::fromLatin1(C); }
    static unsigned Code(Char C) { return C.unicode(); }
    static int CompareStr(const QString& A, const QString& B) { return WideCompareStr(A, B); }
    static int CompareText(const QString& A, const QString& B) { return WideCompareText(A, B); }
    static QString FromLoaded(const QByteArray& Bytes) { return DecodeStringListText(Bytes); }
};

template <> struct TStringTraits<QByteArray> {
    using Char = char;
    using CompareKey = QByteArray;
    static QByteArray Lit(const char* Text) { return QByteArray(Text); }
    static Char LitChar(char C) { return C; }
    static unsigned Code(Char C) { return static_cast<unsigned char>(C); }
    static int CompareStr(const QByteArray& A, const QByteArray& B) { return AnsiCompareStr(A, B); }
    static int CompareText(const QByteArray& A, const QByteArray& B) { return AnsiCompareText(A, B); }
    // 8-bit lists keep the bytes as they are.
    static const QByteArray& FromLoaded(const QByteArray& Bytes) { return Bytes; }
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
    // Removes every entry; returns how many there were.
    virtual int Clear() = 0;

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
    virtual int IndexOfName(const S& Name) const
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
    // The part behind the first separator. Without a separator a UTF-16 entry has no value, while an
    // 8-bit entry gives what follows its first character ("plain" gives "lain"), as the 8-bit lists
    // take the text after length(name) + 1 characters.
    S ValueFromIndex(int Index) const
    {
        if (Index < 0)
            return S();
        const S item = Get(Index);
        const auto p = item.indexOf(FNameValueSeparator);
        if constexpr (std::is_same_v<S, QByteArray>)
            return item.mid(p >= 0 ? p + 1 : 1);
        else
            return p >= 0 ? item.mid(p + 1) : S();
    }
    // A negative index appends the entry; an empty value deletes it.
    virtual void SetValueFromIndex(int Index, const S& Value)
    {
        if (!Value.isEmpty()) {
            if (Index < 0)
                Index = Add(S());
            Put(Index, Names(Index) + S(1, FNameValueSeparator) + Value);
        } else if (Index >= 0) {
            Delete(Index);
        }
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

    // The same with "," and '"', never strict. Setting the comma text of an 8-bit list also makes ","
    // and '"' its own delimiter and quote; a UTF-16 list keeps its settings.
    S CommaText() const { return JoinDelimited(Traits::LitChar(','), Traits::LitChar('"'), false); }
    void SetCommaText(const S& Value)
    {
        if constexpr (std::is_same_v<S, QByteArray>) {
            FDelimiter = Traits::LitChar(',');
            FQuoteChar = Traits::LitChar('"');
        }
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
        const auto* text = Value.constData();
        const qsizetype n = Value.size();
        qsizetype p = 0;
        while (p < n) {
            const qsizetype start = p;
            while (p < n && Traits::Code(text[p]) != 10 && Traits::Code(text[p]) != 13)
                ++p;
            Add(S(text + start, p - start));
            if (p < n && Traits::Code(text[p]) == 13)
                ++p;
            if (p < n && Traits::Code(text[p]) == 10)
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
        BeginUpdate();
        const S s = Get(Index1);
        void* o = GetObject(Index1);
        Put(Index1, Get(Index2));
        PutObject(Index1, GetObject(Index2));
        Put(Index2, s);
        PutObject(Index2, o);
        EndUpdate();
    }
    virtual void Move(int CurIndex, int NewIndex)
    {
        if (CurIndex == NewIndex)
            return;
        BeginUpdate();
        const S s = Get(CurIndex);
        void* o = GetObject(CurIndex);
        Delete(CurIndex);
        InsertObject(NewIndex, s, o);
        EndUpdate();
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

    // The outermost bracket calls SetUpdateState(true) when it opens and SetUpdateState(false) when it
    // closes.
    void BeginUpdate()
    {
        if (FUpdateCount == 0)
            SetUpdateState(true);
        ++FUpdateCount;
    }
    void EndUpdate()
    {
        if (FUpdateCount <= 0)
            return;
        if (--FUpdateCount == 0)
            SetUpdateState(false);
    }
    int UpdateCount() const { return FUpdateCount; }

    // Every byte from the stream's position to its end becomes Text: as it is in an 8-bit list,
    // decoded by DecodeStringListText in a UTF-16 list.
    void LoadFromStream(QIODevice& Stream)
    {
        BeginUpdate();
        try {
            SetText(Traits::FromLoaded(Stream.readAll()));
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
    }
    // The same with the bytes of a regular file (ReadStringListFile).
    void LoadFromFile(const QString& FileName)
    {
        BeginUpdate();
        try {
            SetText(Traits::FromLoaded(ReadStringListFile(FileName)));
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
    }
    // Text as it is: no byte-order mark, no terminator.
    void SaveToStream(QIODevice& Stream) const requires std::is_same_v<S, QByteArray>
    {
        const QByteArray data = Text();
        if (Stream.write(data) != data.size())
            throw EWriteError(QStringLiteral("Stream write error: %1").arg(Stream.errorString()));
    }
    void SaveToFile(const QString& FileName) const requires std::is_same_v<S, QByteArray>
    {
        QFile file(FileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EFCreateError(
                QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
        SaveToStream(file);
        if (!file.flush())
            throw EWriteError(QStringLiteral("Stream write error: %1").arg(file.errorString()));
    }
    // A zero-terminated copy of Text that belongs to the caller.
    std::unique_ptr<char[]> GetText() const requires std::is_same_v<S, QByteArray>
    {
        const QByteArray data = Text();
        auto result = std::make_unique<char[]>(static_cast<std::size_t>(data.size()) + 1);
        std::memcpy(result.get(), data.constData(), static_cast<std::size_t>(data.size()));
        result[static_cast<std::size_t>(data.size())] = 0;
        return result;
    }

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

    // Called by the outermost BeginUpdate (true) and EndUpdate (false).
    virtual void SetUpdateState(bool Updating) { (void)Updating; }

    // The message of a failure; "%1" stands for the index.
    virtual QString ErrorText(TStringListErrorKind Kind) const
    {
        switch (Kind) {
        case slIndexError:
            return QStringLiteral("List index out of bounds (%1)");
        case slSortedListError:
            return QStringLiteral("Operation not allowed on sorted list");
        case slDuplicateError:
            return QStringLiteral("String list does not allow duplicates");
        }
        return QString();
    }
    [[noreturn]] void IndexError(int Index) const
    {
        throw EStringListError(ErrorText(slIndexError).arg(Index));
    }
    [[noreturn]] void SortedError() const { throw EStringListError(ErrorText(slSortedListError)); }
    [[noreturn]] void DuplicateError() const { throw EStringListError(ErrorText(slDuplicateError)); }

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
                quote = c == Delim || c == Quote || (!Strict && Traits::Code(c) <= 32);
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
// entries), compared with or without case, with change events outside update brackets.
template <typename S> class TStringListT : public TStringsT<S> {
public:
    using Base = TStringsT<S>;
    using Traits = typename Base::Traits;
    using Base::Add;
    // Negative when the entry at Index1 comes first.
    using TStringListSortCompare = std::function<int(TStringListT& List, int Index1, int Index2)>;
    using TStringListEvent = std::function<void(TStringListT& Sender)>;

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
    // No events while the list goes away.
    ~TStringListT() override
    {
        FOnChange = nullptr;
        FOnChanging = nullptr;
    }

    int Count() const override { return static_cast<int>(FList.size()); }
    S Get(int Index) const override { return Item(Index).Str; }
    void Put(int Index, const S& Value) override
    {
        if (FSorted)
            this->SortedError();
        Entry& entry = Item(Index);
        NotifyChanging();
        entry.Str = Value;
        NotifyChange();
    }
    void* GetObject(int Index) const override { return Item(Index).Obj; }
    void PutObject(int Index, void* Obj) override
    {
        Entry& entry = Item(Index);
        NotifyChanging();
        entry.Obj = Obj;
        NotifyChange();
    }
    void InsertObject(int Index, const S& Value, void* Obj) override
    {
        if (FSorted)
            this->SortedError();
        if (Index < 0 || Index > Count())
            this->IndexError(Index);
        InsertEntry(Index, Value, Obj);
    }
    void Delete(int Index) override
    {
        Item(Index);
        NotifyChanging();
        FList.erase(FList.begin() + Index);
        NotifyChange();
    }
    int Clear() override
    {
        const int count = Count();
        if (count == 0)
            return 0;
        NotifyChanging();
        FList.clear();
        FList.shrink_to_fit();
        FCapacity = 0;
        NotifyChange();
        return count;
    }

    int AddObject(const S& Value, void* Obj) override
    {
        if (!FSorted) {
            InsertEntry(Count(), Value, Obj);
            return Count() - 1;
        }
        int index = 0;
        if (Find(Value, index)) {
            if (FDuplicates == dupIgnore)
                return index;
            if (FDuplicates == dupError)
                this->DuplicateError();
        }
        InsertEntry(index, Value, Obj);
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
        if (Index < 0) {
            if (!Value.isEmpty())
                Add(S(1, this->NameValueSeparator()) + Value);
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

    // Binary search of a sorted list. True when an equal entry exists; Index is then that entry (the
    // first of equal entries with dupAccept), otherwise the index where Value belongs.
    bool Find(const S& Value, int& Index) const { return FindSorted(Value, Index); }

    // CustomSort by CompareStrings; a list with comparison keys compares the keys of its entries,
    // made once for the sort.
    void Sort()
    {
        if (FSorted || Count() < 2)
            return;
        if (!HasCompareKeys()) {
            CustomSort(CompareEntries);
            return;
        }
        NotifyChanging();
        SortByKeys();
        NotifyChange();
    }
    // Quicksort by Compare, not stable; Compare sees the entries as they are moved. A sorted list
    // stays as it is.
    void CustomSort(const TStringListSortCompare& Compare)
    {
        if (FSorted || Count() < 2)
            return;
        NotifyChanging();
        QuickSort([&](int Index1, int Index2) { return Compare(*this, Index1, Index2); }, [](int, int) { });
        NotifyChange();
    }
    // The same quicksort by values made once per entry: Keys[i] belongs to the entry at i and moves
    // with it, and Compare gets the keys of the two entries it compares.
    template <typename K, typename KeyCompare> void CustomSortByKeys(std::vector<K> Keys, KeyCompare Compare)
    {
        if (FSorted || Count() < 2)
            return;
        if (Keys.size() != FList.size())
            this->IndexError(static_cast<int>(Keys.size()));
        NotifyChanging();
        QuickSortByKeys(Keys, Compare);
        NotifyChange();
    }

    void Exchange(int Index1, int Index2) override
    {
        Entry& a = Item(Index1);
        Entry& b = Item(Index2);
        NotifyChanging();
        std::swap(a, b);
        NotifyChange();
    }
    // The entry moves with its object; a sorted list refuses before anything is taken out.
    void Move(int CurIndex, int NewIndex) override
    {
        if (FSorted && CurIndex != NewIndex)
            this->SortedError();
        Base::Move(CurIndex, NewIndex);
    }

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value)
    {
        if (Value == FSorted)
            return;
        if (Value)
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
        if (FSorted && Count() > 1) {
            NotifyChanging();
            if (HasCompareKeys())
                SortByKeys();
            else
                QuickSort([&](int Index1, int Index2) { return CompareEntries(*this, Index1, Index2); },
                    [](int, int) { });
            NotifyChange();
        }
    }
    int Capacity() const { return FCapacity; }
    // Below Count is an index error: entries would be lost.
    void SetCapacity(int Value)
    {
        if (Value < Count())
            this->IndexError(Value);
        FCapacity = Value;
        FList.reserve(static_cast<std::size_t>(Value));
    }

    const TStringListEvent& OnChange() const { return FOnChange; }
    void SetOnChange(TStringListEvent Value) { FOnChange = std::move(Value); }
    const TStringListEvent& OnChanging() const { return FOnChanging; }
    void SetOnChanging(TStringListEvent Value) { FOnChanging = std::move(Value); }

protected:
    // Fire the events only outside update brackets. Descendants that cache derived data override
    // them; they are called on every change, inside brackets too.
    virtual void NotifyChanging()
    {
        if (this->UpdateCount() == 0 && FOnChanging)
            FOnChanging(*this);
    }
    virtual void NotifyChange()
    {
        if (this->UpdateCount() == 0 && FOnChange)
            FOnChange(*this);
    }
    void SetUpdateState(bool Updating) override
    {
        if (Updating)
            NotifyChanging();
        else
            NotifyChange();
    }

    // Whether CompareStrings of this list is Owner's own and no descendant's: a fast path that gives
    // the results of Owner's comparison may serve only then.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    template <typename Owner> bool ComparesAs() const
    {
        // The function that a virtual call reaches, taken from the bound member function.
        using Function = int (*)(const TStringsT<S>*, const S&, const S&);
        return reinterpret_cast<Function>(this->*(&TStringsT<S>::CompareStrings))
            == reinterpret_cast<Function>(&Owner::CompareStrings);
    }
#pragma GCC diagnostic pop
#else
    template <typename Owner> bool ComparesAs() const
    {
        return typeid(*this) == typeid(Owner);
    }
#endif

    // Comparison keys. A list whose CompareStrings orders texts as CompareKeys orders the keys that
    // CompareKey makes of them answers HasCompareKeys; Sort then compares keys made once per entry.
    // A list answers it only while ComparesAs its own class. CompareKey may run on several threads at
    // once.
    using Key = typename Traits::CompareKey;
    static constexpr bool KeyedEntries = !std::is_same_v<Key, TNoCompareKey>;
    virtual bool HasCompareKeys() const { return false; }
    virtual Key CompareKey(const S& Value) const
    {
        (void)Value;
        return Key();
    }
    virtual int CompareKeys(const Key& Key1, const Key& Key2) const
    {
        (void)Key1;
        (void)Key2;
        return 0;
    }

    // Find's search. A list that can compare one value with many entries faster than CompareStrings
    // does one pair at a time overrides it with BinarySearch over that comparison, while it ComparesAs
    // its own class.
    virtual bool FindSorted(const S& Value, int& Index) const
    {
        return BinarySearch([&](const S& Entry) { return CompareStrings(Entry, Value); }, Index);
    }
    // The binary search of Find; CompareWithValue(Entry) is CompareStrings(Entry, the value sought).
    template <typename EntryCompare> bool BinarySearch(const EntryCompare& CompareWithValue, int& Index) const
    {
        int lo = 0;
        int hi = Count() - 1;
        bool found = false;
        while (lo <= hi) {
            const int mid = static_cast<int>((static_cast<unsigned>(lo) + static_cast<unsigned>(hi)) >> 1);
            const int c = CompareWithValue(FList[static_cast<std::size_t>(mid)].Str);
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (c == 0) {
                    found = true;
                    if (FDuplicates != dupAccept)
                        lo = mid;
                }
            }
        }
        Index = lo;
        return found;
    }

    void InsertEntry(int Index, const S& Value, void* Obj)
    {
        NotifyChanging();
        if (Count() == FCapacity)
            Grow();
        FList.insert(FList.begin() + Index, Entry { Value, Obj });
        NotifyChange();
    }

private:
    struct Entry {
        S Str;
        void* Obj = nullptr;
    };

    void SortByKeys()
    {
        if constexpr (KeyedEntries) {
            // Keys are made in blocks spread over the processors; CompareKey only reads.
            constexpr std::size_t block = 4096;
            const std::size_t n = FList.size();
            std::vector<Key> keys(n);
            const std::size_t blocks = (n + block - 1) / block;
            TParallel::For(blocks, TParallel::Threads(n, 4 * block), [&](std::size_t b) {
                for (std::size_t i = b * block, end = std::min(n, i + block); i < end; ++i)
                    keys[i] = CompareKey(FList[i].Str);
            });
            QuickSortByKeys(keys, [this](const Key& Key1, const Key& Key2) { return CompareKeys(Key1, Key2); });
        }
    }
    // The quicksort with Keys[i] moving along with the entry at i.
    template <typename K, typename KeyCompare> void QuickSortByKeys(std::vector<K>& Keys, const KeyCompare& Compare)
    {
        QuickSort([&](int Index1, int Index2) {
            return Compare(Keys[static_cast<std::size_t>(Index1)], Keys[static_cast<std::size_t>(Index2)]);
        },
            [&](int Index1, int Index2) {
                std::swap(Keys[static_cast<std::size_t>(Index1)], Keys[static_cast<std::size_t>(Index2)]);
            });
    }

    static int CompareEntries(TStringListT& List, int Index1, int Index2)
    {
        return List.CompareStrings(List.FList[static_cast<std::size_t>(Index1)].Str,
            List.FList[static_cast<std::size_t>(Index2)].Str);
    }

    void Grow()
    {
        const int delta = FCapacity > 64 ? FCapacity / 4 : (FCapacity > 8 ? 16 : 4);
        FCapacity += delta;
        FList.reserve(static_cast<std::size_t>(FCapacity));
    }

    // Hoare's partition around the middle entry, whose index follows it through the swaps; the left
    // part is finished before the right one. The scans stop at the range's ends, so a comparison that
    // is not a strict weak ordering still leaves every index inside the list. Ranges wait on a stack
    // of their own instead of the call stack.
    // Swapped(i, j) follows every swap of two entries.
    template <typename IndexCompare, typename SwapHook> void QuickSort(IndexCompare Compare, SwapHook Swapped)
    {
        std::vector<std::pair<int, int>> ranges;
        ranges.emplace_back(0, Count() - 1);
        while (!ranges.empty()) {
            const auto [l, r] = ranges.back();
            ranges.pop_back();
            int i = l;
            int j = r;
            int p = static_cast<int>((static_cast<unsigned>(l) + static_cast<unsigned>(r)) >> 1);
            do {
                while (i < r && Compare(i, p) < 0)
                    ++i;
                while (j > l && Compare(j, p) > 0)
                    --j;
                if (i <= j) {
                    if (i != j) {
                        std::swap(FList[static_cast<std::size_t>(i)], FList[static_cast<std::size_t>(j)]);
                        Swapped(i, j);
                    }
                    if (p == i)
                        p = j;
                    else if (p == j)
                        p = i;
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (i < r)
                ranges.emplace_back(i, r);
            if (l < j)
                ranges.emplace_back(l, j);
        }
    }

    Entry& Item(int Index)
    {
        if (Index < 0 || Index >= Count())
            this->IndexError(Index);
        return FList[static_cast<std::size_t>(Index)];
    }
    const Entry& Item(int Index) const
    {
        if (Index < 0 || Index >= Count())
            this->IndexError(Index);
        return FList[static_cast<std::size_t>(Index)];
    }

    std::vector<Entry> FList;
    int FCapacity = 0;
    bool FSorted = false;
    TDuplicates FDuplicates = dupIgnore;
    bool FCaseSensitive = false;
    TStringListEvent FOnChange;
    TStringListEvent FOnChanging;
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
