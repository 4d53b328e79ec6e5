/*
 * Implements run-time class lookup and component ownership. A component sits in at most one
 * owner's list. It joins that list through its constructor or InsertComponent and leaves it
 * through RemoveComponent or its own destructor. Owners free their components from the back of the
 * list, last inserted first. Free-notification links are kept on both sides, so when either
 * component goes, the other is told through Notification with opRemove.
 */
#include "platform/vcl/Classes.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

// Walks from this class up the parent chain, so a class counts as inheriting from itself; a null
// Other never matches because the walk stops before reaching a null entry.
bool TClassInfo::InheritsFrom(const TClassInfo* Other) const
{
    for (const TClassInfo* c = this; c; c = c->Parent)
        if (c == Other)
            return true;
    return false;
}

// The same walk, matching names without regard to case: TComponent's info matches "tcomponent",
// "TPersistent" and "TObject".
bool TClassInfo::InheritsFrom(const QString& ClassName) const
{
    for (const TClassInfo* c = this; c; c = c->Parent)
        if (ClassName.compare(QLatin1String(c->Name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TObject::~TObject() = default;

const TClassInfo* TObject::StaticClassInfo()
{
    // The root of every chain; its null parent is what ends each InheritsFrom walk.
    static const TClassInfo info { "TObject", nullptr };
    return &info;
}

TComponent::TComponent(TComponent* AOwner)
{
    // Joining the owner's list here is what makes the owner free this component along with itself.
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Set first so that code run during the teardown below can test Destroying().
    FDestroying = true;
    // Those who asked to be told forget this component before it goes.
    while (!FFreeNotifies.empty()) {
        TComponent* c = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        // The link is held on both sides: this side's entry is popped and the other side's entry
        // is erased before Notification runs, so the other component does not keep this one in its
        // list.
        auto& theirs = c->FFreeNotifies;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        c->Notification(this, opRemove);
    }
    // Owned components are freed before this component leaves its own owner's list.
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::SetName(const QString& Value)
{
    FName = Value;
}

TComponent* TComponent::Components(int Index) const
{
    if (Index < 0 || Index >= ComponentCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const
{
    if (!FOwner)
        return -1;
    auto& list = FOwner->FComponents;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const QString& AName) const
{
    // An empty name never matches, not even a component that has no name.
    if (AName.isEmpty())
        return nullptr;
    for (TComponent* c : FComponents)
        if (c->FName.compare(AName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent)
{
    // A null pointer, or a component this owner already holds, is ignored; otherwise the component
    // leaves any previous owner, which is told opRemove, and this owner is then told opInsert.
    if (!AComponent || AComponent->FOwner == this)
        return;
    if (AComponent->FOwner)
        AComponent->FOwner->RemoveComponent(AComponent);
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
    if (!AComponent || AComponent->FOwner != this)
        return;
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent), FComponents.end());
    AComponent->FOwner = nullptr;
    Notification(AComponent, opRemove);
}

void TComponent::DestroyComponents()
{
    // Last created goes first; each removes itself from the list as it is freed.
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        c->FDestroying = true;
        c->BeforeDestruction();
        delete c;
        // A freed component normally takes itself out of this list in its destructor; this pop
        // only runs when the freed pointer is still at the back, so the loop always shrinks the
        // list.
        if (!FComponents.empty() && FComponents.back() == c)
            FComponents.pop_back();
    }
}

void TComponent::FreeNotification(TComponent* AComponent)
{
    if (!AComponent || AComponent == this)
        return;
    // Each side holds the other at most once, so asking again adds nothing.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
        FFreeNotifies.push_back(AComponent);
    if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this)
        == AComponent->FFreeNotifies.end())
        AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    if (!AComponent)
        return;
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent), FFreeNotifies.end());
    auto& theirs = AComponent->FFreeNotifies;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation)
{
    // The default reaction to a departing component drops any free-notification link with it;
    // overriding classes call this first.
    if (Operation == opRemove)
        RemoveFreeNotification(AComponent);
}

void TComponent::ForgetComponents()
{
    // Owner links are cut before the list is cleared, so the forgotten components are neither
    // freed by DestroyComponents nor try to remove themselves from this owner later.
    for (TComponent* c : FComponents)
        c->FOwner = nullptr;
    FComponents.clear();
}
