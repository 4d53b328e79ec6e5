#pragma once

// A hashed list of keyed objects that can own them, find the first key similar enough to a text,
// and sort itself in one of seven orders.

#include "platform/rtl/HashedStringList.h"
#include "platform/vcl/Classes.h"

#include <QString>

enum TSORT_TYPE : int {
    NUMBER,
    ALPHA_NUM,
    ALPHA_NUM_TRIM,
    ALPHA_NUM_UPPER,
    ALPHA_NUM_DESC,
    ALPHA_NUM_TRIM_UPPER_DESC,
    DATE,
};

class TqzObjectHashList : public THashedStringList {
public:
    using THashedStringList::Get;
    using THashedStringList::Put;

    TqzObjectHashList() = default;
    TqzObjectHashList(const TqzObjectHashList&) = delete;
    TqzObjectHashList& operator=(const TqzObjectHashList&) = delete;
    ~TqzObjectHashList() override;

    // While set, objects that the list removes are freed (nil objects are skipped).
    bool OwnObjects() const { return FOwnObjects; }
    void SetOwnObjects(bool Value) { FOwnObjects = Value; }

    // Adds Key with Value; with DestroyInstance the first entry of Key is removed first, otherwise an
    // existing key gets a second entry.
    void Put(const QString& Key, TObject* Value, bool DestroyInstance);
    // The object of the first entry of Key; nil when there is none.
    TObject* Get(const QString& Key) const;
    // Takes out the first entry of Key and returns its object; nil when there is none, or when the
    // list owned and freed it.
    TObject* Remove(const QString& Key);
    bool Contains(const QString& Key) const;
    bool IsValueNotNil(const QString& Key) const;
    // Deletes every entry from the last to the first, freeing owned objects; returns how many there
    // were.
    int Clear() override;

    // The object of the first entry whose accuracy against Key (Damerau-Levenshtein, in percent)
    // reaches MaxDistance; RealDistance holds the last accuracy computed.
    TObject* GetFirstAboutDistance(const QString& Key, bool TrimBefore, bool IgnoreCase, double& MaxDistance,
        double& RealDistance) const;

    // Sorts by the keys in the given order; false for a value outside TSORT_TYPE. A sorted list stays
    // as it is. DATE raises EConvertError for a key that is not a date, leaving the order reached.
    bool SortW(TSORT_TYPE SortType);

private:
    void FreeObject(TObject* Obj) const;

    bool FOwnObjects = false;
};
