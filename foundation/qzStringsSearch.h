#pragma once

#include <QByteArray>
#include <QString>

// TqzStrings: search, comparison and substrings.
class TqzStringsSearch {
public:
    TqzStringsSearch() = delete;
};
