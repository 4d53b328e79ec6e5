#include "translation/qzTranslationT4.h"

#include "infrastructure/config/qzConfigManager.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationTools.h"

#include <memory>

namespace {

const QString TranslationsPath = QStringLiteral("/tevra/Classes/Translations/");
const QString ConfigTable = QStringLiteral("qz_configuration");

// One manager per load or save, on the installation's default connection; every failure raises.
std::unique_ptr<TqzConfigManager> CreateManager()
{
    auto manager = std::make_unique<TqzConfigManager>(false, QString(), ConfigTable);
    manager->RaiseExceptions = true;
    manager->CacheEnabled = true;
    return manager;
}

// A "/" inside a name is written "%2F" in tree paths, so that the name stays one node.
QString EncodeName(const QString& Name)
{
    return TqzConfigManager::EncodeKeyPart(Name);
}

QString DecodeName(const QString& Name)
{
    return TqzConfigManager::DecodeKeyPart(Name);
}

QString ApplicationPath(const TqzTranslation& Translation)
{
    return TranslationsPath + EncodeName(Translation.Application());
}

// The store path of an item below its application's node, with encoded names.
QString NodePath(const TqzTranslationItem& Item)
{
    QString path = QLatin1Char('/') + TqzTranslationTools::GetItemTypeLongStr(Item.ItemType, true);
    if (Item.ItemType == qzLIT_Component)
        path += QLatin1Char('/') + EncodeName(Item.Form) + QLatin1Char('/') + EncodeName(Item.ClassName);
    return path + QLatin1Char('/') + EncodeName(Item.Control);
}

} // namespace

bool TqzTranslationT4Store::Load(TqzTranslation& Translation, const QString& Form)
{
    const std::unique_ptr<TqzConfigManager> manager = CreateManager();
    const QString applicationPath = ApplicationPath(Translation);
    QString root = applicationPath;
    if (!Form.isEmpty())
        root += QLatin1Char('/') + TqzTranslationTools::GetItemTypeLongStr(qzLIT_Component, true)
            + QLatin1Char('/') + EncodeName(Form);

    TConfigNodes nodes;
    if (!manager->GetRecursiveChildNodes(root, nodes, false, false, false))
        return true;
    // Node keys have no leading "/", so this also drops the "/" behind the application's name.
    const qsizetype prefix = applicationPath.size();
    const QString language = Translation.LanguageCodeISO2();
    for (const TConfigNode& node : nodes) {
        QString relative = node.Key.mid(prefix);
        // Node keys end with "/": left on, it would split a component's path into five pieces
        // and every component would lose its form, class and control.
        if (relative.endsWith(QLatin1Char('/')))
            relative.chop(1);
        TqzTranslationItemType itemType = qzLIT_Unknown;
        QString form;
        QString className;
        QString control;
        if (!TqzTranslationTools::SplitPath(relative, itemType, form, className, control))
            continue;
        const Variant text = manager->GetConfigValue(node.Id, language, Variant(QString()), false);
        Translation.IntakeItem(itemType, DecodeName(form), DecodeName(className), DecodeName(control),
            text.ToString(), QString());
    }
    return true;
}

bool TqzTranslationT4Store::Save(TqzTranslation& Translation, bool)
{
    const std::unique_ptr<TqzConfigManager> manager = CreateManager();
    const QString applicationPath = ApplicationPath(Translation);
    const QString language = Translation.LanguageCodeISO2();
    // Deleted items lose their value here but stay in Items, so that a later save into another
    // store deletes them there too.
    for (const auto& [key, item] : Translation.Items) {
        const QString path = applicationPath + NodePath(item);
        if (item.Status == qzTIS_Deleted)
            manager->DeleteConfigValue(path, language, false);
        else if (!manager->SetConfigValue(path, language, Variant(item.Text)))
            throw Exception(manager->Message());
    }
    return true;
}
