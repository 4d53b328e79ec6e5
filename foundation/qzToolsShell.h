#pragma once

#include <QString>

// TqzTools: message box and shell open.
class TqzToolsShell {
public:
    TqzToolsShell() = delete;
};
