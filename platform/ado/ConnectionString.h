#pragma once

#include <QString>
#include <utility>
#include <vector>

// An OLE DB connection string: "Key=Value" pairs separated by ";". Keys compare case-insensitively;
// values may be quoted with ' or " (a doubled quote inside stands for one) or enclosed in { }.
class TOleDbConnectionString {
public:
    TOleDbConnectionString() = default;
    explicit TOleDbConnectionString(const QString& Text);

    bool Has(const QString& Key) const;
    // The value of the last pair named Key, or Default.
    QString Value(const QString& Key, const QString& Default = QString()) const;
    void SetValue(const QString& Key, const QString& Value);
    void Remove(const QString& Key);

    const std::vector<std::pair<QString, QString>>& Pairs() const { return FPairs; }
    bool IsEmpty() const { return FPairs.empty(); }

    // Rebuilds the text; values that need it are quoted.
    QString ToString() const;

    // True for keys that carry a secret ("Password", "PWD", "Jet OLEDB:Database Password", ...).
    static bool IsSecretKey(const QString& Key);

private:
    std::vector<std::pair<QString, QString>> FPairs;
};

// One pair of a connection string as it is written: the whole pair, the key part up to its "=", the
// key, the value without its quotes or braces and the character that opened them.
struct TConnectionStringPair {
    QString Text;
    QString KeyText;
    QString Key;
    QString Value;
    QChar Open;
};

// The pairs of a connection string in their order, read as the database layer reads them.
std::vector<TConnectionStringPair> SplitConnectionString(const QString& Text);

// The connection string with the value of every pair that carries a secret replaced by Mask, or the
// pair left out for an empty Mask, also inside nested strings; every other pair keeps its text as
// written (drivers differ in the quoting they accept).
QString HideConnectionSecrets(const QString& Text, const QString& Mask);

// The connection string with every secret value replaced by "***", also inside nested strings.
QString MaskConnectionString(const QString& ConnectionString);

// Every secret value of the connection string, for masking free error texts.
std::vector<QString> ConnectionSecrets(const QString& ConnectionString);

// Text with every occurrence of the connection string's secrets replaced by "***".
QString MaskSecrets(const QString& Text, const QString& ConnectionString);

// Data link files: UTF-16 LE with byte-order mark, "[oledb]", a comment line, the connection string.
// Reading accepts UTF-8 too and returns the first line that is neither empty, a section nor a comment.
// Raises EInOutError when the file cannot be read.
QString ReadDataLinkFile(const QString& FileName);
// Writes the file as "[oledb]", "; Everything after this line is an OLE DB initstring", ConStr.
// Raises EInOutError when the file cannot be written.
void WriteDataLinkFile(const QString& FileName, const QString& ConStr);

// A connection string with "FILE NAME=<path>" resolved: the data link file's string, with any further
// pairs of the original string laid over it. Other strings are returned unchanged.
QString ResolveDataLink(const QString& ConnectionString);
