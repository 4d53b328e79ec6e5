#pragma once

#include "infrastructure/config/qzConfigManager.h"
#include "platform/rtl/SysUtils.h"

#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <type_traits>
#include <vector>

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

// The failure of a walk that meets a node among its own ancestors (rows that loop back).
Exception OwnAncestorFault(const TIdType& Id, const QString& Key);

// Visits the nodes below a root in pre-order on an explicit stack, so that a deep tree cannot exhaust
// the call stack. Visit(node, parent's token, level, children) handles a node, lists its children
// into the last argument and gives its own token; the root's children and token are given. A node
// among its own ancestors (rows of a table without keys that name an ancestor as their child, or an
// id moved onto an ancestor) stops the walk with OwnAncestorFault instead of a walk without end.
template <typename TToken, typename TVisit>
void WalkSubtree(const TIdType& RootId, TConfigNodes RootChildren, TToken RootToken, TVisit&& Visit)
{
    struct TFrame {
        TIdType Id;
        TToken Token;
        TConfigNodes Children;
        std::size_t Next = 0;
    };
    std::vector<TFrame> stack;
    QSet<TIdType> ancestors { RootId };
    stack.push_back(TFrame { RootId, std::move(RootToken), std::move(RootChildren), 0 });
    while (!stack.empty()) {
        TFrame& top = stack.back();
        if (top.Next == top.Children.size()) {
            ancestors.remove(top.Id);
            stack.pop_back();
            continue;
        }
        const TConfigNode node = top.Children[top.Next++];
        if (ancestors.contains(node.Id))
            throw OwnAncestorFault(node.Id, node.Key);
        ancestors.insert(node.Id);
        TFrame frame { node.Id, TToken(), {}, 0 };
        frame.Token = Visit(node, top.Token, int(stack.size()), frame.Children);
        stack.push_back(std::move(frame));
    }
}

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
