#pragma once

// Published properties: per class, the list of properties that the platform's run-time type
// information would give (name, kind, type name and a way to read the value), ancestors' first.
// Classes of the layer are listed here; own classes add theirs with RegisterPublishedProperties.

#include "platform/rtl/Variant.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

#include <QString>
#include <functional>
#include <vector>

enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString
};

// The value of a property of a class type: an object of the component model, or a font (fonts
// are values here, not objects of the component model, but are published like objects).
class TPublishedObject {
public:
    TPublishedObject() = default;
    TPublishedObject(TObject* Object)
        : FObject(Object)
    {
    }
    TPublishedObject(TFont* Font)
        : FFont(Font)
    {
    }

    bool Assigned() const { return FObject != nullptr || FFont != nullptr; }
    TObject* Object() const { return FObject; }
    TFont* Font() const { return FFont; }
    // Tells two values apart (the same object or font gives the same identity).
    const void* Identity() const { return FObject ? static_cast<const void*>(FObject) : FFont; }
    // "TFont" for a font; empty for none.
    QString ClassName() const;
    bool InheritsFrom(const QString& ClassName) const;
    friend bool operator==(const TPublishedObject& A, const TPublishedObject& B)
    {
        return A.Identity() == B.Identity();
    }

private:
    TObject* FObject = nullptr;
    TFont* FFont = nullptr;
};

// A published collection: its items in index order.
class TCollectionItem : public TPersistent {
    QZ_CLASS(TCollectionItem, TPersistent)
};

class TCollection : public TPersistent {
    QZ_CLASS(TCollection, TPersistent)
public:
    virtual int Count() const = 0;
    virtual TCollectionItem* Items(int Index) const = 0;
};

struct TPropInfo {
    QString Name;
    TTypeKind Kind = tkUnknown;
    // The property's type: "TFont", "Integer", "TNotifyEvent", ...
    QString TypeName;
    // Every kind but tkClass: the value (methods: whether a handler is assigned).
    std::function<Variant(const TPublishedObject& Instance)> GetValue;
    // tkClass: the object (none when nil).
    std::function<TPublishedObject(const TPublishedObject& Instance)> GetObject;
};

using TPropList = std::vector<const TPropInfo*>;

// Adds the published properties a class declares itself (its ancestors' come from their own
// registrations); registering a class again replaces its list.
void RegisterPublishedProperties(const QString& ClassName, std::vector<TPropInfo> Properties);
// The published properties of the instance's class, its ancestors' first, each in declaration
// order; a property that a descendant publishes again under the same name is listed once, in the
// ancestor's place, with the descendant's entry. Empty for none.
TPropList GetPropList(const TPublishedObject& Instance);
// The property's value as a variant: objects as their address (0 for none).
Variant GetPropValue(const TPublishedObject& Instance, const TPropInfo& Info);

// Helpers for registrations: a property read from an instance of class T.
template <typename T, typename Get>
TPropInfo PublishedValue(const char* Name, TTypeKind Kind, const char* TypeName, Get Getter)
{
    return { QString::fromLatin1(Name), Kind, QString::fromLatin1(TypeName),
        [Getter](const TPublishedObject& I) { return Variant(Getter(*static_cast<T*>(I.Object()))); }, {} };
}

template <typename T, typename Get>
TPropInfo PublishedObject(const char* Name, const char* TypeName, Get Getter)
{
    return { QString::fromLatin1(Name), tkClass, QString::fromLatin1(TypeName), {},
        [Getter](
            const TPublishedObject& I) { return TPublishedObject(Getter(*static_cast<T*>(I.Object()))); } };
}

template <typename T, typename Get>
TPropInfo PublishedEvent(const char* Name, const char* TypeName, Get Getter)
{
    return { QString::fromLatin1(Name), tkMethod, QString::fromLatin1(TypeName),
        [Getter](const TPublishedObject& I) {
            return Variant(static_cast<bool>(Getter(*static_cast<T*>(I.Object()))));
        },
        {} };
}
