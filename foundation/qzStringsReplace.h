#pragma once

#include <QByteArray>
#include <QString>

// TqzStrings: replacing and editing text.
class TqzStringsReplace {
public:
    TqzStringsReplace() = delete;
};
