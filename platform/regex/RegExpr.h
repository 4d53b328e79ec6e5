#pragma once

#include "platform/rtl/SysUtils.h"

#include <QString>
#include <QVector>
#include <cstddef>
#include <cstdint>
#include <memory>

// Raised for a syntax error in an expression, for running without an expression and when a match
// runs into one of its limits.
class ERegExpr : public Exception {
public:
    explicit ERegExpr(const QString& Msg, int AErrorCode = 0, int ACompilerErrorPos = 0)
        : Exception(Msg)
        , ErrorCode(AErrorCode)
        , CompilerErrorPos(ACompilerErrorPos)
    {
    }
    int ErrorCode; // the engine's error code
    int CompilerErrorPos; // 1-based position in the expression of a syntax error, 0 otherwise
};

// Regular expressions on UTF-16 text. Set the expression, run Exec on a subject, then ExecNext for
// each further match from left to right. Positions are 1-based. An expression is compiled once per
// process (with its options), to machine code where the platform allows. Every match runs with a match
// limit; the interpreter also keeps to the depth and heap limits, and machine code to a stack of
// bounded size (when it runs out or stops at the match limit, or the depth or heap limit is set below
// its default, the interpreter matches), so no expression can hang the program: a limit hit raises
// ERegExpr.
class TRegExpr {
public:
    static constexpr std::uint32_t DefaultMatchLimit = 5'000'000;
    static constexpr std::uint32_t DefaultDepthLimit = 250'000;
    static constexpr std::uint32_t DefaultHeapLimitKiB = 256 * 1024;
    // The compiled expressions kept for reuse by the whole process: at most this many, holding at most
    // CodeCacheLimit() bytes of code, machine code and expression text; the least recently used go first.
    static constexpr std::size_t CodeCacheMostExpressions = 1024;
    static constexpr std::size_t DefaultCodeCacheBytes = 64 * 1024 * 1024;
    static std::size_t CodeCacheBytes(); // held now
    static std::size_t CodeCacheLimit();
    static void SetCodeCacheLimit(std::size_t Bytes);

    TRegExpr();
    explicit TRegExpr(const QString& AExpression);
    ~TRegExpr();
    TRegExpr(const TRegExpr&) = delete;
    TRegExpr& operator=(const TRegExpr&) = delete;

    const QString& Expression() const { return FExpression; }
    void SetExpression(const QString& Value);

    // i: ignore case; m: ^ and $ at line breaks; s: "." matches line breaks too; x: extended syntax;
    // g: greedy repetition (off makes every quantifier lazy).
    bool ModifierI() const { return FModifierI; }
    void SetModifierI(bool Value) { SetModifier(FModifierI, Value); }
    bool ModifierM() const { return FModifierM; }
    void SetModifierM(bool Value) { SetModifier(FModifierM, Value); }
    bool ModifierS() const { return FModifierS; }
    void SetModifierS(bool Value) { SetModifier(FModifierS, Value); }
    bool ModifierX() const { return FModifierX; }
    void SetModifierX(bool Value) { SetModifier(FModifierX, Value); }
    bool ModifierG() const { return FModifierG; }
    void SetModifierG(bool Value) { SetModifier(FModifierG, Value); }

    std::uint32_t MatchLimit() const { return FMatchLimit; }
    void SetMatchLimit(std::uint32_t Value) { FMatchLimit = Value; }
    std::uint32_t DepthLimit() const { return FDepthLimit; }
    void SetDepthLimit(std::uint32_t Value) { FDepthLimit = Value; }
    std::uint32_t HeapLimitKiB() const { return FHeapLimitKiB; }
    void SetHeapLimitKiB(std::uint32_t Value) { FHeapLimitKiB = Value; }

    const QString& InputString() const { return FInputString; }
    void SetInputString(const QString& Value);

    // Compiles now; otherwise the first Exec compiles. Raises ERegExpr on a syntax error.
    void Compile();

    // Searches AInputString (or the current InputString) from its start.
    bool Exec(const QString& AInputString);
    bool Exec();
    // Searches from the 1-based position AOffset.
    bool ExecPos(int AOffset = 1);
    // Searches behind the last match; after an empty match the search does not stand still.
    bool ExecNext();

    // Highest group number of the last match (0: the whole match only); -1 when nothing matched.
    int SubExprMatchCount() const;
    // Text, 1-based position and length of group Idx (0: the whole match); "" / -1 / -1 when the
    // group took no part or Idx is out of range.
    QString Match(int Idx) const;
    int MatchPos(int Idx) const;
    int MatchLen(int Idx) const;

    // Every match of the expression in AInputStr replaced by AReplaceStr; with AUseSubstitution,
    // "$0".."$99" and "${n}" in AReplaceStr stand for the groups ("$$" is one "$").
    QString Replace(const QString& AInputStr, const QString& AReplaceStr, bool AUseSubstitution = false);
    // AReplaceStr with "$n" filled from the last match.
    QString Substitute(const QString& ATemplate) const;

    // The text with every metacharacter escaped, to be matched literally.
    static QString QuoteRegExprMetaChars(const QString& AStr);

private:
    struct TCompiled;
    void SetModifier(bool& Field, bool Value);
    bool MatchAt(qsizetype Offset, std::uint32_t Options);
    void ClearMatch();
    void PrepareSubject();

    QString FExpression;
    QString FInputString;
    QString FSubject; // FInputString as valid UTF-16 for the engine
    bool FModifierI = false;
    bool FModifierM = false;
    bool FModifierS = true;
    bool FModifierX = false;
    bool FModifierG = true;
    std::uint32_t FMatchLimit = DefaultMatchLimit;
    std::uint32_t FDepthLimit = DefaultDepthLimit;
    std::uint32_t FHeapLimitKiB = DefaultHeapLimitKiB;
    std::unique_ptr<TCompiled> FCompiled;
    // Start and end offsets (0-based, end exclusive) of each group of the last match; -1 unset.
    QVector<qsizetype> FStarts;
    QVector<qsizetype> FEnds;
    int FLastGroup = -1;
};
