#pragma once

#include <QString>

// Builds many short texts in shared blocks of characters. Each text is a QString of its own that
// holds a reference to its block, so making and freeing one costs no allocation of its own; a
// block is freed with the last text in it. A text that is changed while others share its block
// gets characters of its own, as any shared string does. One builder serves one thread.
class TqzTextBlocks final {
public:
    TqzTextBlocks() = default;
    ~TqzTextBlocks();
    TqzTextBlocks(const TqzTextBlocks&) = delete;
    TqzTextBlocks& operator=(const TqzTextBlocks&) = delete;

    // Room for the next text of up to Units units, to be written and then taken with Take.
    char16_t* Reserve(qsizetype Units);
    // The text of the first Units units written at what Reserve gave; an empty one is null.
    QString Take(qsizetype Units);

private:
    void Release();

    QTypedArrayData<char16_t>* FBlock = nullptr;
    char16_t* FNext = nullptr;
    qsizetype FLeft = 0;
};
