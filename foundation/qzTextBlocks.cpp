#include "foundation/qzTextBlocks.h"

#include <algorithm>
#include <new>

namespace {

// Small enough that a text kept on its own holds little memory with it.
constexpr qsizetype BlockUnits = 4096;

} // namespace

TqzTextBlocks::~TqzTextBlocks()
{
    Release();
}

// Gives up the builder's own reference; the texts keep the block as long as they need it.
void TqzTextBlocks::Release()
{
    if (FBlock) {
        const QStringPrivate released(FBlock, FNext, 0);
    }
    FBlock = nullptr;
    FNext = nullptr;
    FLeft = 0;
}

char16_t* TqzTextBlocks::Reserve(qsizetype Units)
{
    // Each text ends in a zero, as every string's characters do.
    if (FLeft < Units + 1) {
        Release();
        const qsizetype capacity = std::max(BlockUnits, Units + 1);
        const auto [block, data] = QTypedArrayData<char16_t>::allocate(capacity);
        if (!block)
            throw std::bad_alloc();
        FBlock = block;
        FNext = data;
        FLeft = capacity;
    }
    return FNext;
}

QString TqzTextBlocks::Take(qsizetype Units)
{
    if (Units == 0)
        return QString();
    FNext[Units] = u'\0';
    FBlock->ref();
    QString text(QStringPrivate(FBlock, FNext, Units));
    FNext += Units + 1;
    FLeft -= Units + 1;
    return text;
}
