#pragma once

#include "platform/xml/XMLDoc.h"
#include "translation/qzTranslationTypes.h"

#include <QString>

class TqzTranslation;

// Keys, store paths, store kinds and language codes of the translation engine.
class TqzTranslationTools final {
public:
    TqzTranslationTools() = delete;

    // Two letters come back upper-cased; three are looked up in the country table (empty when
    // unknown); any other length gives "EN" / "ENG".
    static QString GetLanguageISO2Code(const QString& Code);
    static QString GetLanguageISO3Code(const QString& Code);

    // The kind of store a connection string names: a file path (leading "\\", "/" or a drive
    // letter) by its extension, "PROVIDER=" or "FILE NAME=" a database, "T4" the configuration tree.
    static TqzTranslationConnectionType GetConnectionType(const QString& ConnectionString);
    // The ADO connection string of a file or database store; raises for the other kinds.
    static QString GetConnectionString(const QString& ConnectionString);
    // "qzlanguage.xml" in the program's folder.
    static QString GetDefaultConnectionString();

    // The upper-cased name without the "_<digits>" suffix of cloned controls.
    static QString GetRootControlName(const QString& Name);

    static TqzTranslationItemType GetItemType(const QString& ItemType);
    static QString GetItemTypeStr(TqzTranslationItemType ItemType);
    static QString GetItemTypeLongStr(TqzTranslationItemType ItemType, bool PluralStr);

    static QString PrepareItemName(const QString& ItemName);
    static QString GetItemKey(const QString& Form, const QString& ClassName, const QString& Control);
    static QString GetItemKey(const TqzTranslationItem& Item);
    static QString GetItemPath(const TqzTranslationItem& Item);
    static TqzTranslationItem GetNewTranslationItem();
    // The language element of one item in an XML language file, found or appended on the path
    // qzTranslation/Applications/<application>/<kind>[/<form>/<class>]/<control>/<language>;
    // NewNode tells whether any element of the path was created now. Invalid names raise.
    static IXMLNode GetXMLNode(const IXMLDocument& XMLDoc, const TqzTranslation& Translation,
        const TqzTranslationItem& Item, bool& NewNode);
    static bool SplitPath(const QString& Path, TqzTranslationItemType& ItemType, QString& Form,
        QString& ClassName, QString& Control);
};
