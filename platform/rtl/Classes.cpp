#include "platform/rtl/Classes.h"

template class TStringsT<QString>;
template class TStringListT<QString>;
template class TStringsT<QByteArray>;
template class TStringListT<QByteArray>;
