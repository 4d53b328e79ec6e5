#pragma once

#include <QString>

// Shared by the sources of the configuration manager.
namespace qzcfg {

// The text of the exception being handled; call inside a catch block.
QString CurrentExceptionText();

inline const QString NodeType = QStringLiteral("TREE");
inline const QString StatusesPath = QStringLiteral("/tevra/Classes/Statuses");

} // namespace qzcfg
