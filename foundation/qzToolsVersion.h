#pragma once

#include <QString>

// TqzTools: version information of files.
class TqzToolsVersion {
public:
    TqzToolsVersion() = delete;
};
