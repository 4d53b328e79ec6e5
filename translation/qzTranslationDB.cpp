#include "translation/qzTranslationDB.h"

#include "foundation/qzStringsCore.h"
#include "infrastructure/database/qzADODataSet.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Math.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationTools.h"

#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The statements of the table store; the blanks inside them are part of the text.
const QString CountSQL = QStringLiteral(
    "SELECT COUNT(*) FROM qz_language WHERE APPLICATION = :APPNAME AND   LANGCODE    = :LANGUAGE ");
const QString RowsSQL
    = QStringLiteral("SELECT * FROM qz_language WHERE APPLICATION = :APPNAME AND   LANGCODE    = :LANGUAGE ");
// The rows statement as the load and the save run it: the columns they read, not every column.
const QString ReadRowsSQL
    = QStringLiteral("SELECT TYPE, FORM, CLASS, CONTROL, TEXT, DESCRIPTION FROM qz_language "
                     "WHERE APPLICATION = :APPNAME AND   LANGCODE    = :LANGUAGE ");
const QString FormFilterSQL = QStringLiteral("AND FORM = :FORMNAME ");
const QString FindSQL
    = QStringLiteral("SELECT * FROM qz_language WHERE APPLICATION = :APPNAME AND   LANGCODE    = :LANGUAGE "
                     "AND   FORM        = :FORM "
                     "AND   CLASS       = :CLASSNAME AND   CONTROL     = :CONTROL AND   TYPE        = :TYPE");
const QString DeleteSQL
    = QStringLiteral("DELETE FROM qz_language WHERE APPLICATION = :APPNAME AND   LANGCODE    = :LANGUAGE AND "
                     "  FORM        = :FORM "
                     "AND   CLASS       = :CLASSNAME AND   CONTROL     = :CONTROL AND   TYPE        = :TYPE");
const QString ApplicationsSQL = QStringLiteral("SELECT DISTINCT APPLICATION FROM qz_language");
const QString LanguagesSQL
    = QStringLiteral("SELECT DISTINCT LANGCODE FROM qz_language WHERE APPLICATION = :APPNAME");
const QString FormsSQL = QStringLiteral("SELECT DISTINCT FORM FROM qz_language WHERE APPLICATION = :APPNAME");
const QString ClassesSQL = QStringLiteral(
    "SELECT DISTINCT CLASS FROM qz_language WHERE APPLICATION = :APPNAME AND FORM = :FORMNAME");

// Trims every character up to U+0020 at both ends.
QString TrimText(const QString& S)
{
    qsizetype start = 0;
    qsizetype end = S.size();
    while (start < end && S[start].unicode() <= 0x20)
        ++start;
    while (end > start && S[end - 1].unicode() <= 0x20)
        --end;
    return S.mid(start, end - start);
}

// Whether a name is stored as it is: names read from a store are upper-case ASCII without blanks.
bool IsStoredName(const QString& S)
{
    for (const QChar c : S) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u >= 0x80 || (u >= u'a' && u <= u'z'))
            return false;
    }
    return true;
}

// A name as the record writer stores it.
QString StoredName(const QString& S)
{
    return IsStoredName(S) ? S : UpperCaseW(TrimText(S));
}

void SetParam(TParameters& Params, const QString& Name, const QString& Value)
{
    Params.ParamByName(Name).SetValue(Value);
}

void PrepareDataSet(TqzADODataSet& DataSet, const QString& ConnectionString)
{
    DataSet.SetCursorLocation(clUseClient);
    DataSet.SetConnectionString(TqzTranslationTools::GetConnectionString(ConnectionString));
}

void ReadList(const QString& ConnectionString, const QString& Statement, const QString& Application,
    const QString* Form, const QString& Column, TStrings& List)
{
    TqzADODataSet dataSet;
    PrepareDataSet(dataSet, ConnectionString);
    dataSet.SetCommandText(Statement);
    if (Statement.contains(QStringLiteral(":APPNAME")))
        SetParam(dataSet.Parameters(), QStringLiteral("APPNAME"), Application);
    if (Form)
        SetParam(dataSet.Parameters(), QStringLiteral("FORMNAME"), *Form);
    dataSet.Open();
    TField& field = dataSet.FieldByName(Column);
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        List.Add(field.AsString());
}

// The save's own statements: an edit of the texts of one row found by its six values, and the columns
// of the rows it appends.
const QString UpdateSQL = QStringLiteral(
    "UPDATE qz_language SET CHANGED = :CHANGED, TEXT = :TEXT, DESCRIPTION = :DESCRIPTION "
    "WHERE APPLICATION = :APPNAME AND LANGCODE = :LANGUAGE AND FORM = :FORM AND CLASS = :CLASSNAME "
    "AND CONTROL = :CONTROL AND TYPE = :TYPE");
// Rows per multi-row statement.
constexpr int BatchRows = 100;

// FORM, CLASS, CONTROL and TYPE of a row.
struct TRowKey {
    QString Form;
    QString ClassName;
    QString Control;
    QString Type;
    bool operator==(const TRowKey&) const = default;
};

struct TRowKeyHash {
    size_t operator()(const TRowKey& Key) const
    {
        return size_t(qHashMulti(0, Key.Form, Key.ClassName, Key.Control, Key.Type));
    }
};

// The items of a save by the key of their row, in one flat table sized for them, with what the one
// read of the stored rows found for each key: whether rows exist, whether more than one, and the
// texts of the first (or of the row the save wrote last). Rows of keys no item has are not kept.
class TKeyIndex {
public:
    // What is known of a key, held by its first item.
    struct TSlot {
        int Key = -1; // the first item of the key
        int Items = 0; // the items of the key
        int Rows = 0; // the rows of the key: 0, 1 or 2 for more than one
        bool Live = true; // false once the key's rows were deleted
        const QString* Text = nullptr;
        const QString* Description = nullptr;
    };
    // An item and its key's names, its own where they are stored as they are.
    struct TEntry {
        const QString* Form;
        const QString* ClassName;
        const QString* Control;
        const QString* Type;
        const TqzTranslationItem* Item;
        int First; // the first item of the key
        TSlot Key;

        bool Is(const QString& F, const QString& K, const QString& N, const QString& Y) const
        {
            return *Form == F && *ClassName == K && *Control == N && *Type == Y;
        }
        TRowKey RowKey() const { return { *Form, *ClassName, *Control, *Type }; }
    };

    explicit TKeyIndex(size_t Capacity)
    {
        size_t size = 16;
        while (size < 2 * Capacity)
            size <<= 1;
        FTable.resize(size);
        Entries.reserve(Capacity);
    }

    void Add(const TqzTranslationItem& Item)
    {
        TEntry entry { Name(Item.Form), Name(Item.ClassName), Name(Item.Control), &StoredType(Item.ItemType),
            &Item, int(Entries.size()), {} };
        const size_t hash = KeyHash(*entry.Form, *entry.ClassName, *entry.Control, *entry.Type);
        TPlace& place = FTable[Find(hash, *entry.Form, *entry.ClassName, *entry.Control, *entry.Type)];
        if (place.First < 0)
            place = { Fold(hash), entry.First };
        else
            entry.First = place.First;
        Entries.push_back(entry);
        TSlot& key = Entries[size_t(entry.First)].Key;
        key.Key = entry.First;
        ++key.Items;
    }

    // The slot of a stored row's key, or none when no item has it.
    TSlot* Slot(const QString& Form, const QString& ClassName, const QString& Control, const QString& Type)
    {
        const size_t hash = KeyHash(Form, ClassName, Control, Type);
        const TPlace& place = FTable[Find(hash, Form, ClassName, Control, Type)];
        return place.First < 0 ? nullptr : &Entries[size_t(place.First)].Key;
    }
    TSlot& SlotOf(const TEntry& Entry) { return Entries[size_t(Entry.First)].Key; }

    // A text kept for the slots that refer to it.
    const QString& Keep(QString Text) { return FTexts.emplace_back(std::move(Text)); }

    std::vector<TEntry> Entries;

private:
    static quint32 Fold(size_t Hash) { return quint32(Hash >> 32 ^ Hash); }

    // A quick hash of the four names, eight bytes at a time: keys are always compared in full.
    static size_t KeyHash(
        const QString& Form, const QString& ClassName, const QString& Control, const QString& Type)
    {
        quint64 h = 0x9E3779B97F4A7C15ull;
        auto mix = [&h](quint64 Word) {
            h = (h ^ Word) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        };
        for (const QString* name : { &Form, &ClassName, &Control, &Type }) {
            const auto* p = reinterpret_cast<const char*>(name->constData());
            size_t n = size_t(name->size()) * sizeof(QChar);
            for (; n >= 8; n -= 8, p += 8) {
                quint64 word;
                std::memcpy(&word, p, 8);
                mix(word);
            }
            quint64 tail = 0;
            std::memcpy(&tail, p, n);
            mix(tail ^ quint64(name->size()) << 48);
        }
        return size_t(h);
    }

    // The name as stored: the item's own when it is stored as it is.
    const QString* Name(const QString& S) { return IsStoredName(S) ? &S : &Keep(UpperCaseW(TrimText(S))); }

    // The kind as stored, one text per kind.
    static const QString& StoredType(TqzTranslationItemType Type)
    {
        static const QString types[] = { TqzTranslationTools::GetItemTypeStr(qzLIT_Component),
            TqzTranslationTools::GetItemTypeStr(qzLIT_Item),
            TqzTranslationTools::GetItemTypeStr(qzLIT_Message),
            TqzTranslationTools::GetItemTypeStr(qzLIT_Unknown) };
        switch (Type) {
        case qzLIT_Component:
            return types[0];
        case qzLIT_Item:
            return types[1];
        case qzLIT_Message:
            return types[2];
        default:
            return types[3];
        }
    }

    // The place of the key in the table, or the free one where it goes.
    size_t Find(size_t Hash, const QString& Form, const QString& ClassName, const QString& Control,
        const QString& Type) const
    {
        const size_t mask = FTable.size() - 1;
        const quint32 folded = Fold(Hash);
        for (size_t i = Hash & mask;; i = (i + 1) & mask) {
            const TPlace& place = FTable[i];
            if (place.First < 0
                || (place.Hash == folded && Entries[size_t(place.First)].Is(Form, ClassName, Control, Type)))
                return i;
        }
    }

    // A key's place in the open-addressed table: small, so that the table stays in the caches.
    struct TPlace {
        quint32 Hash = 0;
        int First = -1; // -1: free
    };
    std::vector<TPlace> FTable;
    std::deque<QString> FTexts;
};

enum TOpKind { opInsert, opUpdate, opDelete, opFind };

// One step of a save: a row appended or edited as decided from the rows read, the delete statement,
// or an item searched with the find statement and written as that decides.
struct TOp {
    TOpKind Kind;
    TRowKey Key; // the names as the record writer stores them
    QString Text;
    QString Description;
    QString ItemKey; // the item's key in Items
};

class TSaveRun {
public:
    TSaveRun(TqzTranslation& Translation, bool Overwrite)
        : FTranslation(Translation)
        , FOverwrite(Overwrite)
        , FConnection(TqzTranslationTools::GetConnectionString(Translation.ConnectionString()))
    {
    }

    void Run()
    {
        FConnection.Open();
        const QString driver = FConnection.DriverName();
        FSQLite = driver == u"QSQLITE";
        FPostgreSQL = driver == u"QPSQL";
        const bool exact = (FSQLite || FPostgreSQL) && ExactKeyColumns();
        FConnection.BeginTrans(true);
        try {
            if (exact)
                Plan();
            else
                PlanByFinds();
            Execute();
            FConnection.CommitTrans();
        } catch (...) {
            Rollback();
            throw;
        }
        RemoveDeletedItems(int(FOps.size()));
    }

private:
    // Whether the database's "=" on the key columns compares texts exactly, so that the rows read once
    // can be matched in memory; other tables are searched row by row with the find statement.
    bool ExactKeyColumns()
    {
        static const QStringList keyColumns { QStringLiteral("FORM"), QStringLiteral("CLASS"),
            QStringLiteral("CONTROL"), QStringLiteral("TYPE") };
        TqzADODataSet ds;
        ds.SetConnection(&FConnection);
        int found = 0;
        try {
            if (FSQLite) {
                ds.SetCommandText(QStringLiteral(
                    "SELECT type, sql FROM sqlite_master WHERE name = 'qz_language' COLLATE NOCASE"));
                ds.Open();
                if (ds.RecordCount() != 1 || ds.Fields(0).AsString() != u"table"
                    || ds.Fields(1).AsString().contains(QStringLiteral("COLLATE"), Qt::CaseInsensitive))
                    return false;
                ds.Close();
                // Text affinity: the declared type names a text.
                ds.SetCommandText(QStringLiteral("PRAGMA table_info(qz_language)"));
                ds.Open();
                for (ds.First(); !ds.Eof(); ds.Next()) {
                    const QString name = ds.FieldByName(QStringLiteral("name")).AsString().toUpper();
                    const QString type = ds.FieldByName(QStringLiteral("type")).AsString().toUpper();
                    if (!keyColumns.contains(name))
                        continue;
                    if (!type.contains(QStringLiteral("CHAR")) && !type.contains(QStringLiteral("CLOB"))
                        && !type.contains(QStringLiteral("TEXT")))
                        return false;
                    ++found;
                }
                return found == keyColumns.size();
            }
            // Text or varchar with a deterministic collation compare byte for byte.
            ds.SetCommandText(QStringLiteral(
                "SELECT a.attname, t.typname, format_type(a.atttypid, a.atttypmod) AS fulltype, "
                "COALESCE(co.collisdeterministic, TRUE) AS exact FROM pg_attribute a "
                "JOIN pg_type t ON t.oid = a.atttypid LEFT JOIN pg_collation co ON co.oid = a.attcollation "
                "WHERE a.attrelid = to_regclass('qz_language') AND a.attnum > 0 AND NOT a.attisdropped"));
            ds.Open();
            for (ds.First(); !ds.Eof(); ds.Next()) {
                const QString name = ds.Fields(0).AsString().toUpper();
                const QString type = ds.Fields(1).AsString();
                if (name == u"CHANGED")
                    FChangedType = ds.Fields(2).AsString();
                else if (name == u"TEXT")
                    FTextType = ds.Fields(2).AsString();
                else if (name == u"DESCRIPTION")
                    FDescriptionType = ds.Fields(2).AsString();
                if (!keyColumns.contains(name))
                    continue;
                if ((type != u"text" && type != u"varchar") || !ds.Fields(3).AsBoolean())
                    return false;
                ++found;
            }
            return found == keyColumns.size() && !FChangedType.isEmpty() && !FTextType.isEmpty()
                && !FDescriptionType.isEmpty();
        } catch (const Exception&) {
            return false;
        }
    }

    // A key column's text as the dataset holds it; none for a NULL (or a blob), which never equals a text.
    static const QString* RawText(const TField& Field)
    {
        const QVariant& v = Field.ValueRef();
        if (v.isNull() || v.typeId() != QMetaType::QString)
            return nullptr;
        return static_cast<const QString*>(v.constData());
    }

    // Decides insert, edit or nothing for every item from one read of the rows of the application and
    // language; rows appended, edited or deleted by earlier items are seen by later ones.
    void Plan()
    {
        TKeyIndex index(size_t(FTranslation.Items.Count()));
        // The items a few steps ahead are fetched while the current one is indexed.
        auto ahead = FTranslation.Items.begin();
        const auto end = FTranslation.Items.end();
        for (int i = 0; i < 8 && ahead != end; ++i)
            ++ahead;
        for (const auto& [itemKey, item] : FTranslation.Items) {
            if (ahead != end) {
                const TqzTranslationItem& next = ahead->second;
                __builtin_prefetch(next.Form.constData());
                __builtin_prefetch(next.ClassName.constData());
                __builtin_prefetch(next.Control.constData());
                ++ahead;
            }
            index.Add(item);
        }
        ReadStoredRows(index);
        FOps.reserve(index.Entries.size());
        for (const TKeyIndex::TEntry& entry : index.Entries) {
            const TqzTranslationItem& item = *entry.Item;
            TKeyIndex::TSlot& slot = index.SlotOf(entry);
            if (item.Status == qzTIS_Deleted) {
                slot.Live = false; // every matching row goes
                FOps.push_back({ opDelete, entry.RowKey(), QString(), QString(),
                    TqzTranslationTools::GetItemKey(item) });
                continue;
            }
            if (slot.Rows == 0 || !slot.Live) {
                slot = { slot.Key, slot.Items, 1, true, &item.Text, &item.Description };
                FOps.push_back({ opInsert, entry.RowKey(), item.Text, item.Description, QString() });
                continue;
            }
            if (!FOverwrite)
                continue;
            // Texts read equal to the item's are the item's own.
            if ((slot.Description == &item.Description || *slot.Description == item.Description)
                && (slot.Text == &item.Text || *slot.Text == item.Text))
                continue;
            slot.Text = &item.Text;
            slot.Description = &item.Description;
            // The first of several equal rows is edited as the find statement finds it.
            FOps.push_back({ slot.Rows == 1 ? opUpdate : opFind, entry.RowKey(), item.Text, item.Description,
                QString() });
        }
    }

    // Reads the rows of the application and language once, one at a time without keeping them, and
    // notes for every key of the items whether it has rows and the texts of its first row.
    void ReadStoredRows(TKeyIndex& Index)
    {
        TqzADODataSet ds;
        ds.SetConnection(&FConnection);
        ds.SetCursorLocation(clUseServer);
        ds.SetCursorType(ctOpenForwardOnly);
        ds.SetCommandText(ReadRowsSQL);
        SetParam(ds.Parameters(), QStringLiteral("APPNAME"), FTranslation.Application());
        SetParam(ds.Parameters(), QStringLiteral("LANGUAGE"), FTranslation.LanguageCodeISO2());
        ds.Open();
        const TField& form = ds.FieldByName(QStringLiteral("FORM"));
        const TField& className = ds.FieldByName(QStringLiteral("CLASS"));
        const TField& control = ds.FieldByName(QStringLiteral("CONTROL"));
        const TField& type = ds.FieldByName(QStringLiteral("TYPE"));
        const TField& text = ds.FieldByName(QStringLiteral("TEXT"));
        const TField& description = ds.FieldByName(QStringLiteral("DESCRIPTION"));
        // A text as read (a NULL or any other value as its text); the item's own when they are equal,
        // so that only texts that differ are kept.
        auto keep = [&](const TField& Field, const QString* Own) -> const QString* {
            const QString* raw = RawText(Field);
            const QString value = raw ? QString() : Field.AsString();
            const QString& read = raw ? *raw : value;
            if (Own && *Own == read)
                return Own;
            return &Index.Keep(read);
        };
        for (; !ds.Eof(); ds.Next()) {
            const QString* f = RawText(form);
            const QString* k = RawText(className);
            const QString* n = RawText(control);
            const QString* y = RawText(type);
            if (!f || !k || !n || !y)
                continue;
            TKeyIndex::TSlot* slot = Index.Slot(*f, *k, *n, *y);
            if (!slot)
                continue;
            if (slot->Rows > 0) {
                slot->Rows = 2;
                continue;
            }
            slot->Rows = 1;
            // With one item of the key, its texts stand for equal ones read.
            const TqzTranslationItem* item
                = slot->Items == 1 ? Index.Entries[size_t(slot->Key)].Item : nullptr;
            slot->Text = keep(text, item ? &item->Text : nullptr);
            slot->Description = keep(description, item ? &item->Description : nullptr);
        }
    }

    // Every item searched with the find statement in the transaction: for tables whose key columns
    // compare in ways of their own.
    void PlanByFinds()
    {
        const std::vector<QString> keys = FTranslation.Items.Keys();
        FOps.reserve(keys.size());
        for (const QString& itemKey : keys) {
            const TqzTranslationItem& item = FTranslation.Items.Items(itemKey);
            TOp op { opFind, RowKeyOf(item), item.Text, item.Description, QString() };
            if (item.Status == qzTIS_Deleted) {
                op.Kind = opDelete;
                op.ItemKey = TqzTranslationTools::GetItemKey(item);
            }
            FOps.push_back(std::move(op));
        }
    }

    static TRowKey RowKeyOf(const TqzTranslationItem& Item)
    {
        return { StoredName(Item.Form), StoredName(Item.ClassName), StoredName(Item.Control),
            TqzTranslationTools::GetItemTypeStr(Item.ItemType) };
    }

    // Runs the steps in groups; a failing group is redone step by step, and the steps before the
    // failing one are committed before its error is passed on.
    void Execute()
    {
        const int count = int(FOps.size());
        int i = 0;
        while (i < count) {
            const int end = GroupEnd(i);
            std::exception_ptr groupError;
            try {
                RunGroup(i, end);
                i = end;
                continue;
            } catch (const Exception&) {
                groupError = std::current_exception();
            }
            if (end - i == 1)
                FailAt(i, groupError);
            if (!TransactionAlive(groupError))
                Redo(0, i, groupError);
            for (int j = i; j < end; ++j) {
                try {
                    RunGroup(j, j + 1);
                } catch (const Exception&) {
                    FailAt(j, std::current_exception());
                }
            }
            i = end;
        }
    }

    // Keeps the steps before Index and passes Error on.
    [[noreturn]] void FailAt(int Index, std::exception_ptr Error)
    {
        if (!TransactionAlive(Error))
            Redo(0, Index, Error);
        try {
            FConnection.CommitTrans();
        } catch (const Exception&) {
            Rollback();
            std::rethrow_exception(Error);
        }
        RemoveDeletedItems(Index);
        std::rethrow_exception(Error);
    }

    // Runs the steps Begin to End again in the new transaction after the database rolled back by itself.
    void Redo(int Begin, int End, std::exception_ptr Error)
    {
        try {
            for (int i = Begin; i < End;) {
                const int end = std::min(GroupEnd(i), End);
                RunGroup(i, end);
                i = end;
            }
        } catch (const Exception&) {
            Rollback();
            std::rethrow_exception(Error);
        }
    }

    // After a failed statement: whether the transaction still holds the steps run before it. When the
    // database rolled it back, a new one is running on return.
    bool TransactionAlive(std::exception_ptr Error)
    {
        if (FPostgreSQL) {
            try {
                FConnection.Execute(QStringLiteral("ROLLBACK TO SAVEPOINT qz_save"));
                FConnection.Execute(QStringLiteral("RELEASE SAVEPOINT qz_save"));
                return true;
            } catch (const Exception&) {
            }
            Rollback();
            try {
                FConnection.BeginTrans(true);
            } catch (const Exception&) {
                std::rethrow_exception(Error); // the connection is gone: nothing more can be kept
            }
            return false;
        }
        if (FSQLite) {
            // SQLite refuses to begin within a transaction: a BEGIN that works found none left.
            try {
                FConnection.Execute(QStringLiteral("BEGIN IMMEDIATE"));
                return false;
            } catch (const Exception&) {
                return true;
            }
        }
        return true;
    }

    void Rollback()
    {
        try {
            if (FConnection.InTransaction())
                FConnection.RollbackTrans();
        } catch (const Exception&) {
        }
    }

    void RemoveDeletedItems(int End)
    {
        for (int i = 0; i < End; ++i)
            if (FOps[size_t(i)].Kind == opDelete)
                FTranslation.Items.Remove(FOps[size_t(i)].ItemKey);
    }

    // The end of the group of steps that starts at Begin: appended rows go in multi-row statements,
    // and so do edited rows on PostgreSQL, each row at most once per statement.
    int GroupEnd(int Begin) const
    {
        const int count = int(FOps.size());
        const TOpKind kind = FOps[size_t(Begin)].Kind;
        if (kind == opInsert) {
            int end = Begin + 1;
            while (end < count && end - Begin < BatchRows && FOps[size_t(end)].Kind == opInsert)
                ++end;
            return end;
        }
        if (kind == opUpdate && FPostgreSQL) {
            std::unordered_set<TRowKey, TRowKeyHash> keys { FOps[size_t(Begin)].Key };
            int end = Begin + 1;
            while (end < count && end - Begin < BatchRows && FOps[size_t(end)].Kind == opUpdate
                && keys.insert(FOps[size_t(end)].Key).second)
                ++end;
            return end;
        }
        return Begin + 1;
    }

    void RunGroup(int Begin, int End)
    {
        if (FPostgreSQL)
            FConnection.Execute(QStringLiteral("SAVEPOINT qz_save"));
        const TOp& first = FOps[size_t(Begin)];
        switch (first.Kind) {
        case opInsert:
            RunInsert(Begin, End);
            break;
        case opUpdate:
            RunUpdate(Begin, End);
            break;
        case opDelete:
            RunDelete(first);
            break;
        case opFind:
            RunFind(first);
            break;
        }
        if (FPostgreSQL)
            FConnection.Execute(QStringLiteral("RELEASE SAVEPOINT qz_save"));
    }

    // The current local date and time as bound for CHANGED.
    const QString& ChangedText()
    {
        const TDateTime now = Now();
        if (now != FLastNow || FLastNowText.isNull()) {
            FLastNow = now;
            FLastNowText = DateTimeToSQLText(now);
        }
        return FLastNowText;
    }

    TADOCommand& Command(std::map<int, std::unique_ptr<TADOCommand>>& Commands, int Rows,
        const std::function<QString(int)>& Text)
    {
        auto& command = Commands[Rows];
        if (!command) {
            command = std::make_unique<TADOCommand>();
            command->SetConnection(&FConnection);
            command->SetCommandText(Text(Rows));
        }
        return *command;
    }

    void RunInsert(int Begin, int End)
    {
        TADOCommand& command = Command(FInserts, End - Begin, [](int Rows) {
            QStringList values;
            for (int r = 0; r < Rows; ++r)
                values << QStringLiteral("(:C%1, :A%1, :L%1, :Y%1, :F%1, :K%1, :N%1, :X%1, :D%1)").arg(r);
            return QStringLiteral("INSERT INTO qz_language (CHANGED, APPLICATION, LANGCODE, TYPE, FORM, "
                                  "CLASS, CONTROL, TEXT, DESCRIPTION) VALUES ")
                + values.join(QStringLiteral(", "));
        });
        TParameters& params = command.Parameters();
        int p = 0;
        for (int i = Begin; i < End; ++i) {
            const TOp& op = FOps[size_t(i)];
            params.Items(p++).SetValue(ChangedText());
            params.Items(p++).SetValue(FTranslation.Application());
            params.Items(p++).SetValue(FTranslation.LanguageCodeISO2());
            params.Items(p++).SetValue(op.Key.Type);
            params.Items(p++).SetValue(op.Key.Form);
            params.Items(p++).SetValue(op.Key.ClassName);
            params.Items(p++).SetValue(op.Key.Control);
            params.Items(p++).SetValue(op.Text);
            params.Items(p++).SetValue(op.Description);
        }
        command.Execute();
    }

    void RunUpdate(int Begin, int End)
    {
        if (!FPostgreSQL) {
            TADOCommand& command = Command(FUpdates, 0, [](int) { return UpdateSQL; });
            const TOp& op = FOps[size_t(Begin)];
            TParameters& params = command.Parameters();
            SetParam(params, QStringLiteral("CHANGED"), ChangedText());
            SetParam(params, QStringLiteral("TEXT"), op.Text);
            SetParam(params, QStringLiteral("DESCRIPTION"), op.Description);
            SetKeyParams(params, op.Key);
            command.Execute();
            return;
        }
        TADOCommand& command = Command(FUpdates, End - Begin, [this](int Rows) {
            QStringList values;
            for (int r = 0; r < Rows; ++r)
                values << QStringLiteral("(:C%1, :F%1, :K%1, :N%1, :Y%1, :X%1, :D%1)").arg(r);
            return QStringLiteral("UPDATE qz_language SET CHANGED = CAST(v.c AS %1), TEXT = CAST(v.x AS %2), "
                                  "DESCRIPTION = CAST(v.d AS %3) FROM (VALUES ")
                       .arg(FChangedType, FTextType, FDescriptionType)
                + values.join(QStringLiteral(", "))
                + QStringLiteral(") AS v (c, f, k, n, y, x, d) WHERE APPLICATION = :APPNAME AND LANGCODE = "
                                 ":LANGUAGE AND FORM = v.f AND CLASS = v.k AND CONTROL = v.n AND TYPE = v.y");
        });
        TParameters& params = command.Parameters();
        int p = 0;
        for (int i = Begin; i < End; ++i) {
            const TOp& op = FOps[size_t(i)];
            params.Items(p++).SetValue(ChangedText());
            params.Items(p++).SetValue(op.Key.Form);
            params.Items(p++).SetValue(op.Key.ClassName);
            params.Items(p++).SetValue(op.Key.Control);
            params.Items(p++).SetValue(op.Key.Type);
            params.Items(p++).SetValue(op.Text);
            params.Items(p++).SetValue(op.Description);
        }
        params.Items(p++).SetValue(FTranslation.Application());
        params.Items(p++).SetValue(FTranslation.LanguageCodeISO2());
        command.Execute();
    }

    void SetKeyParams(TParameters& Params, const TRowKey& Key)
    {
        SetParam(Params, QStringLiteral("APPNAME"), FTranslation.Application());
        SetParam(Params, QStringLiteral("LANGUAGE"), FTranslation.LanguageCodeISO2());
        SetParam(Params, QStringLiteral("FORM"), Key.Form);
        SetParam(Params, QStringLiteral("CLASSNAME"), Key.ClassName);
        SetParam(Params, QStringLiteral("CONTROL"), Key.Control);
        SetParam(Params, QStringLiteral("TYPE"), Key.Type);
    }

    void RunDelete(const TOp& Op)
    {
        TADOCommand& command = Command(FDeletes, 0, [](int) { return DeleteSQL; });
        SetKeyParams(command.Parameters(), Op.Key);
        command.Execute();
    }

    // The find statement for one item, and the record writer on the row it gives.
    void RunFind(const TOp& Op)
    {
        if (!FFind) {
            FFind = std::make_unique<TqzADODataSet>();
            FFind->SetConnection(&FConnection);
            FFind->SetCommandText(FindSQL);
        }
        TqzADODataSet& ds = *FFind;
        SetKeyParams(ds.Parameters(), Op.Key);
        ds.Open();
        try {
            if (ds.IsEmpty()) {
                ds.Append();
                WriteRecord(ds, Op);
            } else if (FOverwrite
                && (ds.FieldByName(QStringLiteral("DESCRIPTION")).AsString() != Op.Description
                    || ds.FieldByName(QStringLiteral("TEXT")).AsString() != Op.Text)) {
                ds.Edit();
                WriteRecord(ds, Op);
            }
        } catch (...) {
            ds.Close();
            throw;
        }
        ds.Close();
    }

    void WriteRecord(TqzADODataSet& DataSet, const TOp& Op)
    {
        DataSet.FieldByName(QStringLiteral("CHANGED")).SetAsDateTime(Now());
        DataSet.FieldByName(QStringLiteral("APPLICATION")).SetAsString(FTranslation.Application());
        DataSet.FieldByName(QStringLiteral("LANGCODE")).SetAsString(FTranslation.LanguageCodeISO2());
        DataSet.FieldByName(QStringLiteral("TYPE")).SetAsString(Op.Key.Type);
        DataSet.FieldByName(QStringLiteral("FORM")).SetAsString(Op.Key.Form);
        DataSet.FieldByName(QStringLiteral("CLASS")).SetAsString(Op.Key.ClassName);
        DataSet.FieldByName(QStringLiteral("CONTROL")).SetAsString(Op.Key.Control);
        DataSet.FieldByName(QStringLiteral("TEXT")).SetAsString(Op.Text);
        DataSet.FieldByName(QStringLiteral("DESCRIPTION")).SetAsString(Op.Description);
        DataSet.Post();
    }

    TqzTranslation& FTranslation;
    bool FOverwrite;
    TADOConnection FConnection;
    bool FSQLite = false;
    bool FPostgreSQL = false;
    QString FChangedType;
    QString FTextType;
    QString FDescriptionType;
    std::vector<TOp> FOps;
    std::map<int, std::unique_ptr<TADOCommand>> FInserts;
    std::map<int, std::unique_ptr<TADOCommand>> FUpdates;
    std::map<int, std::unique_ptr<TADOCommand>> FDeletes;
    std::unique_ptr<TqzADODataSet> FFind;
    TDateTime FLastNow = 0;
    QString FLastNowText;
};

} // namespace

bool TqzTranslationDBStore::Load(TqzTranslation& Translation, const QString& Form)
{
    TqzADODataSet dataSet;
    PrepareDataSet(dataSet, Translation.ConnectionString());
    const QString filter = Form.isEmpty() ? QString() : FormFilterSQL;
    auto setParams = [&] {
        TParameters& params = dataSet.Parameters();
        if (!Form.isEmpty())
            SetParam(params, QStringLiteral("FORMNAME"), Form);
        SetParam(params, QStringLiteral("APPNAME"), Translation.Application());
        SetParam(params, QStringLiteral("LANGUAGE"), Translation.LanguageCodeISO2());
    };
    // Rows are counted first so that the progress is known; without a progress to report, the count
    // (a walk of the same rows) would tell nothing the read of the rows does not.
    int count = -1;
    if (Translation.OnProgress) {
        dataSet.SetCommandText(CountSQL + filter);
        setParams();
        dataSet.Open();
        count = dataSet.Fields(0).AsInteger();
        if (count == 0)
            return true;
        dataSet.Close();
    }
    dataSet.SetCommandText(ReadRowsSQL + filter);
    setParams();
    // The rows are read once, one at a time without keeping them, into a dictionary made large enough
    // at once when they were counted.
    dataSet.SetCursorLocation(clUseServer);
    dataSet.SetCursorType(ctOpenForwardOnly);
    dataSet.Open();
    if (count > 0)
        Translation.Items.Reserve(Translation.Items.Count() + count);
    TField& type = dataSet.FieldByName(QStringLiteral("TYPE"));
    TField& form = dataSet.FieldByName(QStringLiteral("FORM"));
    TField& className = dataSet.FieldByName(QStringLiteral("CLASS"));
    TField& control = dataSet.FieldByName(QStringLiteral("CONTROL"));
    TField& text = dataSet.FieldByName(QStringLiteral("TEXT"));
    TField& description = dataSet.FieldByName(QStringLiteral("DESCRIPTION"));
    // Texts are taken as the dataset holds them, without a copy per field.
    QString converted[6];
    auto textOf = [&converted](const TField& Field, int Slot) -> const QString& {
        const QVariant& v = Field.ValueRef();
        if (v.typeId() == QMetaType::QString && !v.isNull())
            return *static_cast<const QString*>(v.constData());
        return converted[Slot] = Field.AsString();
    };
    int index = 0;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next(), ++index) {
        Translation.IntakeItem(TqzTranslationTools::GetItemType(textOf(type, 0)), textOf(form, 1),
            textOf(className, 2), textOf(control, 3), textOf(text, 4), textOf(description, 5));
        if (Translation.OnProgress && index % 10 == 0)
            Translation.OnProgress(int(RoundHalfEven((index + 1) / double(count) * 100.0)));
    }
    return true;
}

bool TqzTranslationDBStore::Save(TqzTranslation& Translation, bool Overwrite)
{
    if (Translation.Items.Count() == 0)
        return true;
    TSaveRun run(Translation, Overwrite);
    run.Run();
    return true;
}

void TqzTranslationDBStore::GetApplications(const QString& ConnectionString, TStrings& List)
{
    ReadList(ConnectionString, ApplicationsSQL, QString(), nullptr, QStringLiteral("APPLICATION"), List);
}

void TqzTranslationDBStore::GetLanguages(
    const QString& ConnectionString, const QString& Application, TStrings& List)
{
    ReadList(ConnectionString, LanguagesSQL, Application, nullptr, QStringLiteral("LANGCODE"), List);
}

void TqzTranslationDBStore::GetForms(
    const QString& ConnectionString, const QString& Application, TStrings& List)
{
    ReadList(ConnectionString, FormsSQL, Application, nullptr, QStringLiteral("FORM"), List);
}

void TqzTranslationDBStore::GetFormClasses(
    const QString& ConnectionString, const QString& Application, const QString& Form, TStrings& List)
{
    ReadList(ConnectionString, ClassesSQL, Application, &Form, QStringLiteral("CLASS"), List);
}
