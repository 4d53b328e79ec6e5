#pragma once

#include <QByteArray>
#include <QString>

// TqzStrings: compressed strings.
class TqzStringsCompress {
public:
    TqzStringsCompress() = delete;
};
