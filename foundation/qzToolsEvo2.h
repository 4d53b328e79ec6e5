#pragma once

// TqzTools is one static class; its areas are declared in separate bases so that each area
// keeps its own header and source. Call everything through TqzTools.
#include "qzToolsProcess.h"
#include "qzToolsShell.h"
#include "qzToolsSystem.h"
#include "qzToolsSystemFiles.h"
#include "qzToolsVersion.h"

class TqzTools final : public TqzToolsSystem,
                       public TqzToolsVersion,
                       public TqzToolsShell,
                       public TqzToolsProcess,
                       public TqzToolsSystemFiles {
public:
    TqzTools() = delete;
};
