#pragma once

#include "platform/registry/Registry.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/Variant.h"

#include <QByteArray>
#include <QString>

// Registry values read with typed defaults and written by the kind of the variant. Every call opens
// its own registry object on the given root key and frees it; nothing is kept between calls, and
// nothing raises: failures give the default or False.
class TqzRegistry final {
public:
    TqzRegistry() = delete;

    // Default when the key is missing (nothing is created then). When the key exists without the
    // value, CanCreate writes Default into it. Text values follow the kind of Default: float kinds
    // read the text as a number, Date reads "yyyy-mm-dd", "dd.mm.yyyy" or the user's short date.
    static Variant GetValue(
        HKEY MyRootKey, const QString& Key, const QString& Attribute, const Variant& Default, bool CanCreate);
    // Booleans and integers become integer values, floats and dates text ("yyyy-mm-dd"), the rest
    // their text. Verify reads the value back and compares it.
    static bool SetValue(
        HKEY MyRootKey, const QString& Key, const QString& Attribute, const Variant& Value, bool Verify);

    static bool ValueExists(HKEY MyRootKey, const QString& Key, const QString& Attribute);
    static bool KeyExists(HKEY MyRootKey, const QString& Key);
    // True when the key does not exist (nothing to delete).
    static bool DeleteValue(HKEY MyRootKey, const QString& Key, const QString& Attribute);
    static bool DeleteKey(HKEY MyRootKey, const QString& Key);
    // False when OldKey does not exist.
    static bool RenameKey(HKEY MyRootKey, const QString& OldKey, const QString& NewKey);
    // List gets the key's value names (sub-key names); a missing key leaves List alone and is
    // created with CanCreate. False only on a failure, a missing List among them.
    static bool GetAttributes(HKEY MyRootKey, const QString& Key, TStrings* List, bool CanCreate);
    static bool GetSubKeys(HKEY MyRootKey, const QString& Key, TStrings* List, bool CanCreate);

    // Whether HKEY_CLASSES_ROOT\CLSID\<id> exists; the text is used as given, braces included.
    static bool ClassIDAvailable(const QByteArray& CLSID);
    static bool ClassIDAvailable(const TGUID& CLSID);
};
