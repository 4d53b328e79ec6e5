#pragma once

#include "platform/rtl/Generics.h"

// The dictionary of the own code: the platform's dictionary with GetValue(Key, Default).
// Keys are compared exactly; the enumeration order is unspecified.
template <typename K, typename V> class TqzDictionary : public TDictionary<K, V> {
public:
    using TDictionary<K, V>::TDictionary;

    // Makes room for Capacity entries so that filling an empty dictionary does not rehash; a
    // dictionary that holds entries is left as it is.
    void Reserve(int Capacity)
    {
        if (this->Count() == 0 && Capacity > 0)
            static_cast<TDictionary<K, V>&>(*this) = TDictionary<K, V>(Capacity);
    }
};
