#pragma once

#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

// Run-time class information: every class answers its exact name and its parent class.
struct TClassInfo {
    const char* Name;
    const TClassInfo* Parent;
    bool InheritsFrom(const TClassInfo* Other) const;
    bool InheritsFrom(const QString& ClassName) const;
};

// Declares the class information of a class; every class of the layer and every own class
// that wants its own name (forms, frames, derived controls) uses it in its public section.
#define QZ_CLASS(Name, ParentName)                                                                          \
public:                                                                                                      \
    static const TClassInfo* StaticClassInfo()                                                               \
    {                                                                                                        \
        static const TClassInfo info { #Name, ParentName::StaticClassInfo() };                               \
        return &info;                                                                                        \
    }                                                                                                        \
    const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject();

    static const TClassInfo* StaticClassInfo();
    virtual const TClassInfo* ClassInfo() const { return StaticClassInfo(); }

    QString ClassName() const { return QString::fromLatin1(ClassInfo()->Name); }
    const TClassInfo* ClassParent() const { return ClassInfo()->Parent; }
    // By exact class names along the parent chain, case-insensitive as the platform compares them.
    bool InheritsFrom(const QString& ClassName) const { return ClassInfo()->InheritsFrom(ClassName); }
    bool InheritsFrom(const TClassInfo* Info) const { return ClassInfo()->InheritsFrom(Info); }

    // Runs before an owner, a parent or Free deletes the object (forms fire OnDestroy here).
    virtual void BeforeDestruction() { }
    // Deletes the object after BeforeDestruction; nothing for none.
    void Free()
    {
        BeforeDestruction();
        delete this;
    }
};

class TPersistent : public TObject {
    QZ_CLASS(TPersistent, TObject)
};

// A small set of enumeration values, as the platform's set types.
template <typename E>
class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> Values)
    {
        for (E v : Values)
            FBits |= Bit(v);
    }
    constexpr bool Contains(E Value) const { return (FBits & Bit(Value)) != 0; }
    constexpr TEnumSet& Include(E Value)
    {
        FBits |= Bit(Value);
        return *this;
    }
    constexpr TEnumSet& Exclude(E Value)
    {
        FBits &= ~Bit(Value);
        return *this;
    }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr bool operator==(const TEnumSet& Other) const = default;
    constexpr TEnumSet operator+(const TEnumSet& Other) const
    {
        TEnumSet r;
        r.FBits = FBits | Other.FBits;
        return r;
    }

private:
    static constexpr unsigned long long Bit(E Value) { return 1ULL << static_cast<int>(Value); }
    unsigned long long FBits = 0;
};

enum TShiftStateValue { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TEnumSet<TShiftStateValue>;

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
    QZ_CLASS(TComponent, TPersistent)
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    const QString& Name() const { return FName; }
    virtual void SetName(const QString& Value);
    TComponent* Owner() const { return FOwner; }

    // Owned components in creation order, whatever their visual parent.
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const;
    int ComponentIndex() const;
    TComponent* FindComponent(const QString& AName) const;
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    void DestroyComponents();

    long long Tag() const { return FTag; }
    void SetTag(long long Value) { FTag = Value; }

    bool Destroying() const { return FDestroying; }

    // Told when a component that this one refers to goes away (FreeNotification).
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

protected:
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    // Points Field at Value, moving this component's free notification from the old component to
    // the new one, so that a freed component never stays referenced.
    template <typename T> void SetNotifiedReference(T*& Field, T* Value)
    {
        if (Field)
            Field->RemoveFreeNotification(this);
        Field = Value;
        if (Value)
            Value->FreeNotification(this);
    }
    void BeginDestroy() { FDestroying = true; }
    // Drops the owned components without freeing them.
    void ForgetComponents();

private:
    QString FName;
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    long long FTag = 0;
    bool FDestroying = false;
};
