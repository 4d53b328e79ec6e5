#pragma once

#include <QByteArray>
#include <QString>

// TqzStrings: core text primitives; the free functions UpperCaseW and LowerCaseW are declared here too.
class TqzStringsCore {
public:
    TqzStringsCore() = delete;
};
