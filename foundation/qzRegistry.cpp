/*
 * Static registry calls that never raise: each opens its own TRegistry on the given root, catches
 * any exception and answers with Default or false. Value types follow the Variant kind. Booleans
 * and integers are stored as DWORDs, floats and dates as strings, and GetValue converts stored
 * text back by the kind of its Default. GetAttributes and GetSubKeys share ListNames, and
 * ClassIDAvailable is a KeyExists under the CLSID key of the classes root.
 */
#include "qzRegistry.h"

#include "foundation/qzConversion.h"
#include "foundation/qzDateTime.h"
#include "platform/rtl/DateUtils.h"

#include <QStringList>

namespace {

enum class Kind { Boolean, Integer, Float, Date, Text };

// The kind is taken from the dereferenced variant with its flag bits masked off; every other type,
// including strings, null and empty, counts as Text.
Kind KindOf(const Variant& V)
{
    switch (V.Deref().VarType() & varTypeMask) {
    case varBoolean:
        return Kind::Boolean;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return Kind::Integer;
    case varSingle:
    case varDouble:
    case varCurrency:
        return Kind::Float;
    case varDate:
        return Kind::Date;
    default:
        return Kind::Text;
    }
}

// Writes only the date part, with the year padded to four digits and month and day to two, which
// is the first format ReadDate tries.
QString DateText(TDateTime Value)
{
    int year, month, day;
    DecodeDate(Value, year, month, day);
    return QStringLiteral("%1-%2-%3")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

TDateTime ReadDate(const QString& Text)
{
    const QStringList formats
        = { QStringLiteral("yyyy-mm-dd"), QStringLiteral("dd.mm.yyyy"), TqzDateTime::ShortDateFormat() };
    return TqzDateTime::StrToDateExt(Text, formats, 0);
}

// Example: the LongWord 4294967295 is written as the int -1, with the same bits. Any other integer
// outside 32 bits makes ToInt32 raise, which the callers turn into false.
int ToRegistryInteger(const Variant& V)
{
    const Variant& v = V.Deref();
    // A LongWord keeps its bits; anything else must fit 32 bits or the write fails.
    if ((v.VarType() & varTypeMask) == varLongWord)
        return int(quint32(v.ToInt64()));
    return v.ToInt32();
}

// Data of a type the registry wrapper does not know, read as NUL-terminated UTF-16 strings up to the
// first empty one, each followed by CR LF. A last string without its NUL still counts.
QString MultiStringText(const QByteArray& Data)
{
    // The split stops at the first empty string, so "a", NUL, "b", NUL, NUL, "c" gives "a" CR LF
    // "b" CR LF and drops "c".
    const QString all = RegDataString(Data + QByteArray(2, '\0'));
    QString out;
    for (const QString& s : all.split(QChar(0))) {
        if (s.isEmpty())
            break;
        out += s + QStringLiteral("\r\n");
    }
    return out;
}

} // namespace

// A missing key returns Default without creating anything, even when CanCreate is set; CanCreate
// only writes Default when the key exists but the value is missing or the key cannot be opened.
Variant TqzRegistry::GetValue(
    HKEY MyRootKey, const QString& Key, const QString& Attribute, const Variant& Default, bool CanCreate)
{
    try {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(MyRootKey);
        if (!reg.KeyExists(Key))
            return Default;
        if (!reg.OpenKeyReadOnly(Key) || !reg.ValueExists(Attribute)) {
            if (CanCreate)
                SetValue(MyRootKey, Key, Attribute, Default, false);
            return Default;
        }
        Cardinal type = REG_NONE;
        QByteArray data;
        // Gives the stored type; data is used only for binary and unknown types.
        reg.ReadRaw(Attribute, type, data);
        switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            const QString text = reg.ReadString(Attribute);
            // Only float and date defaults are converted; an integer Default still gets the stored
            // text back.
            switch (KindOf(Default)) {
            case Kind::Float:
                return Variant(TqzConversion::StrToReal(text, true, 0));
            case Kind::Date:
                return Variant::FromDate(ReadDate(text));
            default:
                return Variant(text);
            }
        }
        case REG_DWORD: {
            const int value = reg.ReadInteger(Attribute);
            // Any nonzero value reads as true.
            if (KindOf(Default) == Kind::Boolean)
                return Variant(value != 0);
            return Variant(value);
        }
        case REG_QWORD: {
            // Mended: a 64-bit number is a number, not text made of its bytes.
            const Int64 value = reg.ReadInt64(Attribute);
            if (KindOf(Default) == Kind::Boolean)
                return Variant(value != 0);
            return Variant(static_cast<long long>(value));
        }
        case REG_BINARY:
            return Variant(data);
        default:
            return Variant(MultiStringText(data));
        }
    } catch (...) {
        // Any failure, including a failed conversion of the stored text, gives Default.
        return Default;
    }
}

bool TqzRegistry::SetValue(
    HKEY MyRootKey, const QString& Key, const QString& Attribute, const Variant& Value, bool Verify)
{
    try {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(MyRootKey);
        // The second argument lets OpenKey create a missing key.
        if (!reg.OpenKey(Key, true))
            return false; // cannot open key
        const Variant& v = Value.Deref();
        const Kind kind = KindOf(v);
        switch (kind) {
        case Kind::Boolean:
            reg.WriteInteger(Attribute, v.ToBool() ? 1 : 0);
            break;
        case Kind::Integer:
            reg.WriteInteger(Attribute, ToRegistryInteger(v));
            break;
        case Kind::Float:
            // Floats are stored as text made by RealToStr, which Verify parses back with
            // StrToReal.
            reg.WriteString(Attribute, QString::fromLatin1(TqzConversion::RealToStr(v.ToDouble(), -1)));
            break;
        case Kind::Date:
            reg.WriteString(Attribute, DateText(v.ToDate()));
            break;
        case Kind::Text:
            reg.WriteString(Attribute, VarToStr(v));
            break;
        }
        if (!Verify)
            return true;
        // The value read back the way it was written, compared with Value.
        switch (kind) {
        case Kind::Boolean:
            return (reg.ReadInteger(Attribute) != 0) == v.ToBool();
        case Kind::Integer:
            return reg.ReadInteger(Attribute) == ToRegistryInteger(v);
        case Kind::Float:
            return TqzConversion::StrToReal(reg.ReadString(Attribute), true, 0) == v.ToDouble();
        case Kind::Date:
            return ReadDate(reg.ReadString(Attribute)) == v.ToDate();
        case Kind::Text:
            return reg.ReadString(Attribute) == VarToStr(v);
        }
        return false;
    } catch (...) {
        return false;
    }
}

bool TqzRegistry::ValueExists(HKEY MyRootKey, const QString& Key, const QString& Attribute)
{
    try {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(MyRootKey);
        return reg.OpenKeyReadOnly(Key) && reg.ValueExists(Attribute);
    } catch (...) {
        return false;
    }
}

bool TqzRegistry::KeyExists(HKEY MyRootKey, const QString& Key)
{
    try {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(MyRootKey);
        return reg.KeyExists(Key);
    } catch (...) {
        return false;
    }
}

bool TqzRegistry::DeleteValue(HKEY MyRootKey, const QString& Key, const QString& Attribute)
{
    try {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(MyRootKey);
        // A missing key counts as success, since there is no value to delete.
        if (!reg.KeyExists(Key))
            return true;
        return reg.OpenKey(Key, false) && reg.DeleteValue(Attribute);
    } catch (...) {
        return false;
    }
}

bool TqzRegistry::DeleteKey(HKEY MyRootKey, const QString& Key)
{
    try {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(MyRootKey);
        return reg.DeleteKey(Key);
    } catch (...) {
        return false;
    }
}

bool TqzRegistry::RenameKey(HKEY MyRootKey, const QString& OldKey, const QString& NewKey)
{
    try {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(MyRootKey);
        if (!reg.KeyExists(OldKey))
            return false;
        // Success means only that MoveKey did not raise.
        reg.MoveKey(OldKey, NewKey, true);
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

// A null List gives false. The list is cleared and refilled only when the key opens; a missing key
// is created when CanCreate is set, leaving the list untouched. Both outcomes, and a key that
// exists but cannot be opened, return true.
bool ListNames(HKEY Root, const QString& Key, TStrings* List, bool CanCreate, bool SubKeys)
{
    if (!List)
        return false;
    try {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(Root);
        if (reg.KeyExists(Key)) {
            if (reg.OpenKeyReadOnly(Key)) {
                const QStringList names = SubKeys ? reg.GetKeyNames() : reg.GetValueNames();
                List->BeginUpdate();
                List->Clear();
                for (const QString& name : names)
                    List->Add(name);
                List->EndUpdate();
            }
        } else if (CanCreate) {
            reg.CreateKey(Key);
        }
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool TqzRegistry::GetAttributes(HKEY MyRootKey, const QString& Key, TStrings* List, bool CanCreate)
{
    return ListNames(MyRootKey, Key, List, CanCreate, false);
}

bool TqzRegistry::GetSubKeys(HKEY MyRootKey, const QString& Key, TStrings* List, bool CanCreate)
{
    return ListNames(MyRootKey, Key, List, CanCreate, true);
}

bool TqzRegistry::ClassIDAvailable(const QByteArray& CLSID)
{
    // The CLSID bytes are read as Latin-1 and appended to the CLSID path as they are.
    return KeyExists(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\") + QString::fromLatin1(CLSID));
}

bool TqzRegistry::ClassIDAvailable(const TGUID& CLSID)
{
    return KeyExists(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\") + GUIDToString(CLSID));
}
