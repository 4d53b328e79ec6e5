#pragma once

#include <QString>

// TqzTools: ids, names, environment, program, platform and system facts.
class TqzToolsSystem {
public:
    TqzToolsSystem() = delete;
};
