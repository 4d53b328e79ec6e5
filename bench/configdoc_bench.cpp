// Configuration documents of 10 000 and 100 000 values written and read, plain (typed, uncompressed)
// and compressed with change protection; the work should grow linearly with the number of values.
// Each iteration is timed beside the floor in the same run: the XML layer alone building (or loading
// and walking) a document of the same elements, attributes and texts. The counter "ratio" is the
// configuration tools' time over the floor's. A node document of 1 000 and 10 000 values goes through
// the configuration manager on SQLite, beside a plain SQL loop reading and writing the same rows.
// Against pugixml called directly, at 30 000 and 300 000 values:
//   FillAndSave    a list filled by AddConfigParam and written, against pugixml building and saving
//                  the same elements, "Type" attributes and texts (made into UTF-8 beforehand)
//   LoadAndLookUp  a document read and every name looked up by GetConfigParam, against pugixml
//                  loading it and a hash map of its paths to their texts, looked up by every path;
//                  a fixed number of rounds, its ratio the median of the rounds' ratios, since one
//                  slow round of a busy machine would otherwise decide it
#include "foundation/qzTypes.h"
#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/documents/qzConfigTools.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/DateUtils.h"
#include "platform/xml/XMLDoc.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double Median(std::vector<double> Values)
{
    if (Values.empty())
        return 0;
    const auto middle = Values.begin() + std::ptrdiff_t(Values.size() / 2);
    std::nth_element(Values.begin(), middle, Values.end());
    return *middle;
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

// The names and values of a list of Values parts, and what pugixml gets of them in UTF-8.
struct TFillInput {
    std::vector<QString> Names;
    std::vector<Variant> Values;
    std::vector<std::string> Groups, Leaves, Types, Texts;
};

const TFillInput& FillInput(int Values)
{
    static std::map<int, TFillInput> inputs;
    auto it = inputs.find(Values);
    if (it == inputs.end()) {
        TFillInput input;
        for (int i = 0; i < Values; ++i) {
            input.Names.push_back(QStringLiteral("Group%1/Value%2").arg(i % 100).arg(i));
            input.Values.push_back(ValueOf(i));
            input.Groups.push_back(QStringLiteral("Group%1").arg(i % 100).toStdString());
            input.Leaves.push_back(QStringLiteral("Value%1").arg(i).toStdString());
            input.Types.push_back(TqzTypes::GetVarTypeStr(input.Values.back().VarType()).toStdString());
            input.Texts.push_back(TqzTypes::VarToStrExt(input.Values.back()).toStdString());
        }
        it = inputs.emplace(Values, std::move(input)).first;
    }
    return it->second;
}

struct TPugiString : pugi::xml_writer {
    std::string Data;
    void write(const void* Data_, size_t Size) override
    {
        Data.append(static_cast<const char*>(Data_), Size);
    }
};

// The floor of a fill: pugixml building the same document and saving it into a string.
std::size_t PugiFillAndSave(const TFillInput& Input)
{
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("qzConfig");
    root.append_attribute("FormatVersion") = "2.0";
    root.append_attribute("Compressed") = "false";
    root.append_attribute("Encoding") = "none";
    std::vector<pugi::xml_node> groups(100);
    for (std::size_t i = 0; i < Input.Leaves.size(); ++i) {
        pugi::xml_node& group = groups[i % 100];
        if (!group)
            group = root.append_child(Input.Groups[i].c_str());
        pugi::xml_node element = group.append_child(Input.Leaves[i].c_str());
        element.append_attribute("Type") = Input.Types[i].c_str();
        element.text().set(Input.Texts[i].c_str());
    }
    TPugiString out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return out.Data.size();
}

void BM_ConfigDocumentFillAndSave(benchmark::State& State)
{
    const int values = int(State.range(0));
    const TFillInput& input = FillInput(values);
    double ours = 0, floor = 0;
    for (auto _ : State) {
        auto start = std::chrono::steady_clock::now();
        {
            TqzConfigTools tools;
            for (int i = 0; i < values; ++i)
                tools.AddConfigParam(input.Names[size_t(i)], input.Values[size_t(i)]);
            benchmark::DoNotOptimize(tools.BuiltConfigString(QStringLiteral("qzConfig"), false, true, false));
        }
        const double t = Seconds(start);
        ours += t;
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PugiFillAndSave(input));
        floor += Seconds(start);
        State.SetIterationTime(t);
    }
    State.SetItemsProcessed(State.iterations() * values);
    State.counters["ratio"] = ours / floor;
}

// The floor of a look-up of every name: pugixml loading the document, a hash map of each element's
// path to its text, and a look-up of every path.
std::size_t PugiLoadAndLookUp(const QByteArray& Xml, const std::vector<std::string>& Paths)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(Xml.constData(), size_t(Xml.size())))
        return 0;
    std::unordered_map<std::string, const char*> texts;
    std::string path;
    for (pugi::xml_node group : doc.document_element().children()) {
        path = group.name();
        path += '/';
        const std::size_t groupLength = path.size();
        for (pugi::xml_node element : group.children()) {
            path.resize(groupLength);
            path += element.name();
            texts.emplace(path, element.text().get());
        }
    }
    std::size_t found = 0;
    for (const std::string& p : Paths)
        found += texts.count(p);
    return found;
}

void BM_ConfigDocumentLoadAndLookUp(benchmark::State& State)
{
    const int values = int(State.range(0));
    const TFillInput& input = FillInput(values);
    static std::map<int, std::pair<QByteArray, std::vector<std::string>>> documents;
    auto& document = documents[values];
    if (document.first.isEmpty()) {
        TqzConfigTools writer;
        for (int i = 0; i < values; ++i)
            writer.AddConfigParam(input.Names[size_t(i)], input.Values[size_t(i)]);
        document.first = writer.BuiltConfigString(QStringLiteral("qzConfig"), false, true, false);
        for (const QString& name : input.Names)
            document.second.push_back(name.toStdString());
    }
    const QByteArray& xml = document.first;
    const std::vector<std::string>& paths = document.second;
    std::vector<double> ratios;
    for (auto _ : State) {
        auto start = std::chrono::steady_clock::now();
        {
            TqzConfigTools reader;
            if (!reader.ParseConfigString(xml))
                State.SkipWithError(("document not read: " + reader.Message).toUtf8().constData());
            int found = 0;
            for (const QString& name : input.Names)
                found += !reader.GetConfigParam(name, Variant()).IsEmpty();
            if (found != values)
                State.SkipWithError("not every name found");
        }
        const double t = Seconds(start);
        start = std::chrono::steady_clock::now();
        if (PugiLoadAndLookUp(xml, paths) != size_t(values))
            State.SkipWithError("not every path found by the floor");
        ratios.push_back(t / Seconds(start));
        State.SetIterationTime(t);
    }
    State.SetItemsProcessed(State.iterations() * values);
    State.counters["ratio"] = Median(ratios);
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
BENCHMARK(BM_ConfigDocumentFillAndSave)
    ->Arg(30000)
    ->Arg(300000)
    ->UseManualTime()
    ->MinTime(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigDocumentLoadAndLookUp)
    ->Arg(30000)
    ->Iterations(31)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigDocumentLoadAndLookUp)
    ->Arg(300000)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeDocumentGet)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);
