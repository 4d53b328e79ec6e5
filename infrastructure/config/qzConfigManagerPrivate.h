#pragma once

#include "infrastructure/config/qzConfigManager.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <type_traits>

// Shared by the sources of the configuration manager.
namespace qzcfg {

// A LIKE pattern matching every text that begins with Text; its own "_" and "%" match themselves.
QString LikePrefix(const QString& Text);

// The empty text, not null: bound as a value, it never becomes NULL.
inline QString EmptyText()
{
    QString s(1, u' ');
    s.truncate(0);
    return s;
}

// The type word stored for a value: its type's name, at most 8 characters.
QString TypeWordOf(const Variant& Value);

// A column's value as text, as the dataset's fields give it, in a copy of its own.
QString FieldText(const QVariant& Value);

// Finishes a lookup when the caller is done with it, so that no statement keeps a lock.
struct TFinish {
    QSqlQuery& Query;
    ~TFinish() { Query.finish(); }
};

inline const QString NodeType = QStringLiteral("TREE");
// The dates of exported documents and packages.
inline const QString DocumentDateFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss");
inline const QString StatusesPath = QStringLiteral("/tevra/Classes/Statuses");

// Copies whose text is not shared with the original. Texts kept by the manager's shared objects (the
// dataset, the prepared lookups, the cache) are copied this way, so that no text is shared across
// threads.
inline QString Own(const QString& S)
{
    return S.isNull() ? QString() : QString(S.constData(), S.size());
}
inline QVariant Own(const QVariant& V)
{
    if (V.typeId() == QMetaType::QString)
        return V.isNull() ? V : QVariant(Own(V.toString()));
    if (V.typeId() == QMetaType::QByteArray)
        return QVariant(QByteArray(V.toByteArray().constData(), V.toByteArray().size()));
    return V;
}
Variant Own(const Variant& V);
inline TConfigNodes Own(const TConfigNodes& Nodes)
{
    TConfigNodes result;
    result.reserve(Nodes.size());
    for (const TConfigNode& n : Nodes)
        result.push_back({ Own(n.Id), Own(n.Name), Own(n.Key), Own(n.RelKey) });
    return result;
}
template <typename T>
requires std::is_arithmetic_v<T> || std::is_enum_v<T> T Own(T Value)
{
    return Value;
}

} // namespace qzcfg
