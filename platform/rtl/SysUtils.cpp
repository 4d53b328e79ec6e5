#include "SysUtils.h"

Exception::Exception(const QString& Msg)
    : FMessage(Msg)
    , FUtf8(Msg.toUtf8())
{
}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& Value)
{
    FMessage = Value;
    FUtf8 = Value.toUtf8();
}
