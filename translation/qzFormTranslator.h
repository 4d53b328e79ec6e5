#pragma once

#include "translation/qzTranslationTypes.h"

#include <QString>

class TComponent;
class TCustomForm;
class TqzTranslation;

// Applies the component texts and hints of one translation to running forms. Components are
// recognised by their exact class name; frames are looked up under their own class.
class TqzFormTranslator final {
public:
    TqzFormTranslator() = delete;

    // Translates the given form, or every form the application object owns when Form is none.
    // Always True; errors of the controls' setters pass to the caller.
    static bool TranslateForm(
        const TqzTranslation& Translation, TCustomForm* Form, const TqzProgressEvent& OnProgress);
};
