#pragma once

#include <QString>
#include <memory>

class TComponent;
class TqzTranslation;

// Builds a translation from the captions, texts and hints that the running application's forms
// show. Components are recognised by inheritance.
class TqzApplicationCapture final {
public:
    TqzApplicationCapture() = delete;

    // A new translation of the default store holding every form owned by the application object;
    // nothing is saved.
    static std::unique_ptr<TqzTranslation> CaptureApplication(
        const QString& AppName, const QString& LanguageCode);

    // Captures the components owned by Owner (and by its frames) under FormName into Translation.
    static void CaptureComponents(
        TqzTranslation& Translation, const TComponent* Owner, const QString& FormName);
};
