#include "foundation/qzInternedStrings.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr std::size_t ChunkUnits = 1 << 14;
// Threads that intern at once mostly meet different shards, each with a lock and a limit of its own.
constexpr std::size_t Shards = 16;
constexpr std::size_t LimitUnits = (std::size_t(1) << 24) / Shards;

struct TInterned {
    std::size_t HashValue = 0;
    const QChar* Data = nullptr;
    qsizetype Size = 0;
};

// The characters live in chunks that are never freed; the table finds them by content.
class TInternTable {
public:
    QString Intern(const QString& S, std::size_t Hash)
    {
        const QStringView view(S);
        const std::size_t hash = Hash;
        const std::lock_guard<std::mutex> guard(FLock);
        if (FTable.empty())
            FTable.resize(1024);
        std::size_t mask = FTable.size() - 1;
        std::size_t i = hash & mask;
        for (; FTable[i].Data; i = (i + 1) & mask)
            if (FTable[i].HashValue == hash && QStringView(FTable[i].Data, FTable[i].Size) == view)
                return QString::fromRawData(FTable[i].Data, FTable[i].Size);
        if (FUnits + std::size_t(S.size()) + 1 > LimitUnits)
            return S;
        const QChar* data = Store(view);
        FTable[i] = TInterned { hash, data, S.size() };
        if (++FCount * 2 > FTable.size())
            Grow();
        return QString::fromRawData(data, S.size());
    }

private:
    // A copy with a terminating zero, as other strings have one.
    const QChar* Store(QStringView S)
    {
        const std::size_t units = std::size_t(S.size()) + 1;
        FUnits += units;
        QChar* out = nullptr;
        if (units > ChunkUnits / 4) {
            FLarge.emplace_back(new QChar[units]);
            out = FLarge.back().get();
        } else {
            if (FChunks.empty() || FUsed + units > ChunkUnits) {
                FChunks.emplace_back(new QChar[ChunkUnits]);
                FUsed = 0;
            }
            out = FChunks.back().get() + FUsed;
            FUsed += units;
        }
        std::copy(S.begin(), S.end(), out);
        out[S.size()] = QChar(0);
        return out;
    }

    void Grow()
    {
        std::vector<TInterned> table(FTable.size() * 2);
        const std::size_t mask = table.size() - 1;
        for (const TInterned& e : FTable)
            if (e.Data) {
                std::size_t i = e.HashValue & mask;
                while (table[i].Data)
                    i = (i + 1) & mask;
                table[i] = e;
            }
        FTable = std::move(table);
    }

    std::mutex FLock;
    std::vector<TInterned> FTable;
    std::size_t FCount = 0;
    std::vector<std::unique_ptr<QChar[]>> FChunks;
    std::vector<std::unique_ptr<QChar[]>> FLarge;
    std::size_t FUsed = 0;
    std::size_t FUnits = 0;
};

TInternTable& Table(std::size_t Hash)
{
    // Never destroyed: interned texts may be held by objects that outlive static destruction.
    static TInternTable* const tables = new TInternTable[Shards];
    return tables[(Hash >> 40) % Shards];
}

} // namespace

QString TqzInternedStrings::Intern(const QString& S)
{
    if (S.isEmpty())
        return S;
    const std::size_t hash = qHash(QStringView(S), std::size_t(0));
    return Table(hash).Intern(S, hash);
}
