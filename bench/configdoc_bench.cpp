// Configuration documents of 10 000 and 100 000 values written and read, plain (typed, uncompressed)
// and compressed with change protection; the work should grow linearly with the number of values.
// Each iteration is timed beside the floor in the same run: the XML layer alone building (or loading
// and walking) a document of the same elements, attributes and texts. The counter "ratio" is the
// configuration tools' time over the floor's. A node document of 1 000 and 10 000 values goes through
// the configuration manager on SQLite, beside a plain SQL loop reading and writing the same rows.
#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/documents/qzConfigTools.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/DateUtils.h"
#include "platform/xml/XMLDoc.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace {

double Seconds(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Parts appended directly: the list's own add looks for the first free entry every time.
void Append(TqzConfigList& List, const QString& Name, const Variant& Value)
{
    TqzConfigPart part;
    part.Active = true;
    part.Param = Name;
    part.SORTL = TqzConfigTools::GetKey(Name);
    part.Value = Value;
    List.push_back(std::move(part));
}

Variant ValueOf(int I)
{
    switch (I % 5) {
    case 0:
        return Variant(QStringLiteral("text value number %1").arg(I));
    case 1:
        return Variant(I);
    case 2:
        return Variant(I * 0.25);
    case 3:
        return Variant(I % 2 == 0);
    default:
        return Variant::FromDate(EncodeDateTime(2024, 1 + I % 12, 1 + I % 28, I % 24, I % 60, 0, 0));
    }
}

const TqzConfigList& List(int Values)
{
    static std::map<int, TqzConfigList> lists;
    auto it = lists.find(Values);
    if (it == lists.end()) {
        TqzConfigList list;
        for (int i = 0; i < Values; ++i)
            Append(list, QStringLiteral("Group%1/Value%2").arg(i % 100).arg(i), ValueOf(i));
        it = lists.emplace(Values, std::move(list)).first;
    }
    return it->second;
}

// The floor of writing: the same elements, "Type" attributes and texts through the XML layer alone.
QByteArray FloorWrite(const TqzConfigList& List)
{
    const IXMLDocument doc = NewXMLDocument();
    const IXMLNode root = doc.AddChild(QStringLiteral("qzConfig"));
    std::vector<IXMLNode> groups(100);
    int i = 0;
    for (const TqzConfigPart& part : List) {
        if (!part.Active)
            continue;
        IXMLNode& group = groups[size_t(i++ % 100)];
        if (!group)
            group = root.AddChild(part.Param.section(u'/', 0, 0));
        const IXMLNode element = group.AddChild(part.Param.section(u'/', 1));
        element.SetAttribute(QStringLiteral("Type"), QStringLiteral("INT"));
        element.SetText(part.Value.ToString());
    }
    return doc.SaveToBytes();
}

// The floor of reading: loading the document and reading every element's text and "Type".
qsizetype FloorRead(const QByteArray& Xml)
{
    const IXMLDocument doc = NewXMLDocument();
    doc.LoadFromBytes(Xml);
    qsizetype total = 0;
    for (const IXMLNode group : doc.DocumentElement().ChildNodes())
        for (const IXMLNode element : group.ChildNodes())
            total += element.Text().size() + element.Attributes(QStringLiteral("Type")).toString().size();
    return total;
}

void BM_ConfigDocumentWrite(benchmark::State& State)
{
    const int values = int(State.range(0));
    const bool compressProtect = State.range(1) != 0;
    const TqzConfigList& list = List(values);
    TqzConfigTools tools;
    tools.ChangeProtection = compressProtect;
    double ours = 0, floor = 0;
    for (auto _ : State) {
        auto start = std::chrono::steady_clock::now();
        const QByteArray xml
            = tools.BuiltConfigString(list, QStringLiteral("qzConfig"), compressProtect, true, false);
        const double t = Seconds(start);
        ours += t;
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(FloorWrite(list));
        floor += Seconds(start);
        State.SetIterationTime(t);
        benchmark::DoNotOptimize(xml);
    }
    State.SetItemsProcessed(State.iterations() * values);
    State.counters["ratio"] = ours / floor;
}

void BM_ConfigDocumentRead(benchmark::State& State)
{
    const int values = int(State.range(0));
    const bool compressProtect = State.range(1) != 0;
    TqzConfigTools writer;
    writer.ChangeProtection = compressProtect;
    const QByteArray xml
        = writer.BuiltConfigString(List(values), QStringLiteral("qzConfig"), compressProtect, true, false);
    const QByteArray floorXml = FloorWrite(List(values));
    double ours = 0, floor = 0;
    for (auto _ : State) {
        TqzConfigTools reader;
        reader.ChangeProtection = compressProtect;
        auto start = std::chrono::steady_clock::now();
        const bool parsed = reader.ParseConfigString(xml);
        const double t = Seconds(start);
        ours += t;
        if (!parsed || reader.GetListSize() != values)
            State.SkipWithError(("document not read back: " + reader.Message).toUtf8().constData());
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(FloorRead(floorXml));
        floor += Seconds(start);
        State.SetIterationTime(t);
    }
    State.SetItemsProcessed(State.iterations() * values);
    State.counters["ratio"] = ours / floor;
}

// A node of Values values on SQLite, written once per size.
struct TNodeDb {
    QTemporaryDir Dir;
    QString ConnectionString;
    std::unique_ptr<TqzConfigManager> Manager;
};

TNodeDb& NodeDb(int Values)
{
    static std::map<int, std::unique_ptr<TNodeDb>> dbs;
    auto& db = dbs[Values];
    if (!db) {
        db = std::make_unique<TNodeDb>();
        db->ConnectionString
            = QStringLiteral("Provider=SQLite;Data Source=") + db->Dir.filePath(QStringLiteral("cfg.sqlite"));
        {
            TADOConnection connection(db->ConnectionString);
            connection.Execute(QStringLiteral(
                "CREATE TABLE qz_configuration (ID VARCHAR(32) NOT NULL PRIMARY KEY, PARENTID VARCHAR(32) "
                "DEFAULT '', KEYNAME TEXT NOT NULL DEFAULT '', DIMENSION TEXT, DATATYPE VARCHAR(32), "
                "KEYVALUE "
                "TEXT, CHANGEUSER VARCHAR(255), CHANGEDATE TIMESTAMP)"));
            connection.Execute(QStringLiteral(
                "CREATE INDEX qz_configuration_parent ON qz_configuration (PARENTID, KEYNAME)"));
        }
        db->Manager = std::make_unique<TqzConfigManager>(
            false, db->ConnectionString, QStringLiteral("qz_configuration"));
        TqzConfigList parts;
        for (int i = 0; i < Values; ++i)
            Append(parts, QStringLiteral("Value%1").arg(i), ValueOf(i));
        TqzConfigTools tools;
        db->Manager->SaveNodeXML(QStringLiteral("/bench/source"),
            tools.BuiltConfigString(parts, QStringLiteral("qzConfig"), false, true, false));
    }
    return *db;
}

// The floor: the node's rows read with one plain SELECT on the same connection kind.
qsizetype FloorSelect(const QString& ConnectionString)
{
    static std::map<QString, std::unique_ptr<TADOConnection>> connections;
    auto& c = connections[ConnectionString];
    if (!c)
        c = std::make_unique<TADOConnection>(ConnectionString);
    QSqlQuery q(c->Database());
    q.exec(QStringLiteral(
        "SELECT v.KEYNAME, v.DATATYPE, v.KEYVALUE FROM qz_configuration v JOIN qz_configuration n "
        "ON v.PARENTID = n.ID WHERE n.KEYNAME = 'source' AND v.DATATYPE <> 'TREE' ORDER BY "
        "v.KEYNAME"));
    qsizetype total = 0;
    while (q.next())
        total += q.value(0).toString().size() + q.value(1).toString().size() + q.value(2).toString().size();
    return total;
}

void BM_NodeDocumentGet(benchmark::State& State)
{
    const int values = int(State.range(0));
    TNodeDb& db = NodeDb(values);
    double ours = 0, floor = 0;
    for (auto _ : State) {
        auto start = std::chrono::steady_clock::now();
        const QByteArray xml = db.Manager->GetNodeXML(QStringLiteral("/bench/source"));
        const double t = Seconds(start);
        ours += t;
        if (xml.isEmpty())
            State.SkipWithError("no document");
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(FloorSelect(db.ConnectionString));
        floor += Seconds(start);
        State.SetIterationTime(t);
    }
    State.SetItemsProcessed(State.iterations() * values);
    State.counters["ratio"] = ours / floor;
}

} // namespace

BENCHMARK(BM_ConfigDocumentWrite)
    ->ArgsProduct({ { 10000, 100000 }, { 0, 1 } })
    ->UseManualTime()
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigDocumentRead)
    ->ArgsProduct({ { 10000, 100000 }, { 0, 1 } })
    ->UseManualTime()
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeDocumentGet)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);
