#pragma once

// String lists with a comparison of their own, for tests of what follows a descendant's comparison.

#include <QString>

namespace qztest {

// A string list of kind List (texts of type S) that orders its texts by their length alone.
template <typename List, typename S = QString> class TLengthOrdered : public List {
public:
    int CompareStrings(const S& S1, const S& S2) const override
    {
        return S1.size() < S2.size() ? -1 : (S1.size() > S2.size() ? 1 : 0);
    }
};

} // namespace qztest
