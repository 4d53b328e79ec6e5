#include "foundation/qzInternedStrings.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::size_t ChunkUnits = 1 << 14;
// Threads that intern at once mostly meet different shards, each with a lock and a limit of its own.
constexpr std::size_t Shards = 16;
constexpr std::size_t LimitUnits = (std::size_t(1) << 24) / Shards;

// The hash a shard's table is given along with the text, made once for the choice of the shard.
struct THashedView {
    QStringView Text;
    std::size_t HashValue = 0;
    bool operator==(const THashedView& Other) const { return Text == Other.Text; }
};

struct THashOfView {
    std::size_t operator()(const THashedView& V) const { return V.HashValue; }
};

// The characters live in chunks that are never freed; the table finds them by content.
class TInternTable {
public:
    QString Intern(const QString& S, std::size_t Hash)
    {
        const std::lock_guard<std::mutex> guard(FLock);
        const auto found = FTable.find(THashedView { S, Hash });
        if (found != FTable.end())
            return QString::fromRawData(found->Text.data(), found->Text.size());
        if (FUnits + std::size_t(S.size()) + 1 > LimitUnits)
            return S;
        const QChar* data = Store(S);
        FTable.insert(THashedView { QStringView(data, S.size()), Hash });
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

    std::mutex FLock;
    std::unordered_set<THashedView, THashOfView> FTable;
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
