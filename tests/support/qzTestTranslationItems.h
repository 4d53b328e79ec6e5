#pragma once

// Translation items built and put into a translation by the tests of the translation stores.

#include "translation/qzTranslation.h"
#include "translation/qzTranslationTools.h"

namespace qztest {

inline TqzTranslationItem TranslationItem(TqzTranslationItemType Type, const QString& Form,
    const QString& ClassName, const QString& Control, const QString& Text,
    const QString& Description = QString())
{
    TqzTranslationItem item;
    item.ItemType = Type;
    item.Form = Form;
    item.ClassName = ClassName;
    item.Control = Control;
    item.Text = Text;
    item.Description = Description;
    return item;
}

// Adds the item under its key, or replaces the one there.
inline void PutItem(TqzTranslation& T, const TqzTranslationItem& Item)
{
    T.Items.AddOrSetValue(TqzTranslationTools::GetItemKey(Item), Item);
}

} // namespace qztest
