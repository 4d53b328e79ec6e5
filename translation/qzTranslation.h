#pragma once

#include "foundation/qzGenerics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Format.h"
#include "translation/qzTranslationTypes.h"

#include <QString>
#include <initializer_list>
#include <span>
#include <string_view>

class TqzTextBlocks;

// The texts of one language of one application, keyed by item key, with the store they come from.
class TqzTranslation {
public:
    using TItems = TqzBlockDictionary<QString, TqzTranslationItem>;

    // An empty connection string means the default store.
    explicit TqzTranslation(const QString& ConnectionString = QString());
    virtual ~TqzTranslation();
    TqzTranslation(const TqzTranslation&) = delete;
    TqzTranslation& operator=(const TqzTranslation&) = delete;

    const QString& Application() const { return FApplication; }
    // Stored upper-cased, not trimmed.
    void SetApplication(const QString& Value);
    const QString& ConnectionString() const { return FConnectionString; }
    // Also sets ConnectionType.
    void SetConnectionString(const QString& Value);
    TqzTranslationConnectionType ConnectionType() const { return FConnectionType; }
    const QString& LanguageCodeISO2() const { return FLanguageCodeISO2; }
    const QString& LanguageCodeISO3() const { return FLanguageCodeISO3; }
    // Either setter sets both codes from the given one.
    void SetLanguageCodeISO2(const QString& Value);
    void SetLanguageCodeISO3(const QString& Value);

    // Called by the database load only.
    TqzProgressEvent OnProgress;
    TItems Items;

    // Adds what the store holds to Items (an entry read again replaces the one held). An empty
    // Form reads all forms. Raises "unknown connection type" for a connection string of no kind
    // and passes store errors on.
    bool Load(const QString& Application, const QString& LanguageCode, const QString& Form);
    bool Load(const QString& Application, const QString& LanguageCode);
    bool Load();
    // Reads the components of the form named like the given form object.
    template <typename TFormObject>
    bool Load(const QString& Application, const QString& LanguageCode, const TFormObject* Form)
    {
        return Load(Application, LanguageCode, Form ? Form->Name() : QString());
    }

    // Writes every item and removes the deleted ones from the store; False for a connection
    // string of no kind. Overwrite decides whether entries the store holds are rewritten.
    bool Save(bool Overwrite);
    // Saves into another store; the own connection string is restored afterwards, also on failure.
    bool Export(const QString& ConnectionString);

    void DeleteItem(const QString& ItemKey);
    void DeleteItem(const TqzTranslationItem& Item);

    QString GetComponentText(const QString& Form, const QString& ClassName, const QString& Component,
        const QString& Default) const;
    // Formatting errors pass to the caller.
    QString GetFormattedComponentText(const QString& Form, const QString& ClassName, const QString& Component,
        const QString& Default, std::span<const TVarRec> Args) const;
    QString GetFormattedComponentText(const QString& Form, const QString& ClassName, const QString& Component,
        const QString& Default, std::initializer_list<TVarRec> Args) const;
    QString GetMetaTag(const QString& Tag, const QString& Default) const;
    // Never raises: failures are reported in the result text.
    QString GetFormattedTag(const QString& Tag, std::span<const TVarRec> Args) const;
    QString GetFormattedTag(const QString& Tag, std::initializer_list<TVarRec> Args) const;
    // Clears List and fills it with the store paths of the items of the path's kind, form and class.
    void GetItemList(const QString& Path, TStrings& List) const;

    // The intake of every entry a store reader finds: names trimmed and upper-cased, text and
    // note trimmed with CR LF line breaks, status active, stored under its item key.
    void IntakeItem(TqzTranslationItemType ItemType, const QString& Form, const QString& ClassName,
        const QString& Control, const QString& Text, const QString& Description);
    // The intake in two steps, for readers that meet one entry in many languages: IntakeNames
    // makes the names of Entry (kind and names as read) what the intake files and returns its
    // item key, once; IntakeItem then takes each language's text and note of it.
    static QString IntakeNames(TqzTranslationItem& Entry);
    void IntakeItem(
        const TqzTranslationItem& Entry, const QString& Key, const QString& Text, const QString& Description);
    // The same for a text and note in UTF-8 as an XML reader holds them, converted in one step: a
    // lone CR of the text is a line break as well (XML end-of-line handling), one of the note is not.
    // KeyHash is TItems::HashOf(Key). KeyIsNew tells that Items holds no entry of Key, so that it is
    // added without looking for one; Texts, when given, makes text and note in shared blocks.
    void IntakeItemUtf8(const TqzTranslationItem& Entry, const QString& Key, std::size_t KeyHash,
        std::string_view Text, std::string_view Description, bool KeyIsNew = false,
        TqzTextBlocks* Texts = nullptr);

private:
    QString FApplication;
    QString FConnectionString;
    TqzTranslationConnectionType FConnectionType = qzTCT_Unknown;
    QString FLanguageCodeISO2;
    QString FLanguageCodeISO3;
};
