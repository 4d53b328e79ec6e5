#pragma once

#include <QByteArray>
#include <QString>

// TqzStrings: templates, wildcards and fuzzy matching.
class TqzStringsMatch {
public:
    TqzStringsMatch() = delete;
};
