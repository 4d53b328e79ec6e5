#pragma once

#include <QString>

// Texts kept once each for the life of the process, as names that many items of many
// translations hold: a copy of an interned text shares its characters without counting
// references, so copying and freeing it cost nothing. Up to a limit of characters in all; past it
// texts are given back as they are.
class TqzInternedStrings final {
public:
    TqzInternedStrings() = delete;

    // The interned text equal to S; an empty S is given back as it is.
    static QString Intern(const QString& S);
};
