#pragma once

// TqzStrings is one static class; its areas are declared in separate bases so that each area
// keeps its own header and source. Call everything through TqzStrings.
#include "qzStringsCompress.h"
#include "qzStringsCore.h"
#include "qzStringsDates.h"
#include "qzStringsFormat.h"
#include "qzStringsMail.h"
#include "qzStringsMatch.h"
#include "qzStringsPatterns.h"
#include "qzStringsPlaceholders.h"
#include "qzStringsReplace.h"
#include "qzStringsSearch.h"
#include "qzStringsStemming.h"

class TqzStrings final : public TqzStringsCore,
                         public TqzStringsSearch,
                         public TqzStringsReplace,
                         public TqzStringsMatch,
                         public TqzStringsFormat,
                         public TqzStringsCompress,
                         public TqzStringsPlaceholders,
                         public TqzStringsMail,
                         public TqzStringsPatterns,
                         public TqzStringsDates,
                         public TqzStringsStemming {
public:
    TqzStrings() = delete;
};
