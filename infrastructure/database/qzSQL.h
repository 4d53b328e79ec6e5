#pragma once

#include "foundation/qzTypes.h"
#include "platform/rtl/Classes.h"

#include <QString>

// SQL tools: transaction ids, statement preparation, an injection guard, the database probe and
// lists of tables and columns.
class TqzSQL final {
public:
    TqzSQL() = delete;

    // "QZTA" + hhnnsszzz + "_" + five id characters + "_" + program name, cut to 32 characters.
    static QString CreateTransactionId();
    // Turns every double quote into a single quote.
    static bool PrepareSQL(TStrings& SQL);
    static QString PrepareSQL(const QString& Statement);
    // Raises "possible SQL injection attack detected!" for text that looks like an injected statement.
    static QString SecureSQL(const QString& InStr, bool Convert, TqzSQLQueryType SQLQueryType);
    static TqzDatabaseType GetDatabaseType(const QString& ConnectionString, QString& DatabaseVersion);
    static TqzDatabaseType GetDatabaseType(const QString& ConnectionString);
    static bool GetTables(const QString& ConnectionString, TqzDatabaseType DatabaseType, TStringList& Tables);
    static bool GetColumns(const QString& ConnectionString, TqzDatabaseType DatabaseType,
        const QString& Table, TStringList& Columns);
};
