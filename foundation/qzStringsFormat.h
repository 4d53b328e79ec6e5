#pragma once

#include <QByteArray>
#include <QString>

// TqzStrings: formatting and clean-up.
class TqzStringsFormat {
public:
    TqzStringsFormat() = delete;
};
