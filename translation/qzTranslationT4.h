#pragma once

#include <QString>

class TqzTranslation;

// The configuration-tree store: the "T4" branch of TqzTranslation's load and save.
class TqzTranslationT4Store final {
public:
    TqzTranslationT4Store() = delete;

    static bool Load(TqzTranslation& Translation, const QString& Form);
    static bool Save(TqzTranslation& Translation, bool Overwrite);
};
