#define PCRE2_CODE_UNIT_WIDTH 16
#include "platform/regex/RegExpr.h"

#include <pcre2.h>

#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

QString ErrorText(int errorCode)
{
    PCRE2_UCHAR16 buffer[256];
    int len = pcre2_get_error_message(errorCode, buffer, sizeof(buffer) / sizeof(buffer[0]));
    if (len < 0)
        return QStringLiteral("regular expression error %1").arg(errorCode);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), len);
}

PCRE2_SPTR16 Subject(const QString& s)
{
    return reinterpret_cast<PCRE2_SPTR16>(s.utf16());
}

// One compiled expression. The code is only read once made, so threads may match it at once.
struct SharedRegExprCode {
    pcre2_code* Code = nullptr;
    bool Jit = false; // machine code was built for it
    ~SharedRegExprCode() { pcre2_code_free(Code); }
};

// The compiled expressions of the process by options and text, so that the machine code of an
// expression is built once however many objects use it. Bounded in number and in bytes (code, machine
// code and the text of the key), so that texts from outside cannot grow it without end: the least
// recently used expressions make room, and one larger than the whole bound is not kept. Objects that
// still use an expression dropped from here keep its code alive until they let it go.
class RegExprCodeCache {
public:
    static RegExprCodeCache& Instance()
    {
        static RegExprCodeCache cache;
        return cache;
    }

    std::shared_ptr<const SharedRegExprCode> Find(const QString& key)
    {
        const std::lock_guard lock(FLock);
        const auto found = FCodes.find(key);
        if (found == FCodes.end())
            return nullptr;
        FOrder.splice(FOrder.begin(), FOrder, found->second.Age);
        return found->second.Code;
    }

    std::shared_ptr<const SharedRegExprCode> Keep(
        const QString& key, std::shared_ptr<const SharedRegExprCode> code, std::size_t bytes)
    {
        // Dropped code is freed after the lock is released.
        std::vector<std::shared_ptr<const SharedRegExprCode>> dropped;
        const std::lock_guard lock(FLock);
        if (const auto found = FCodes.find(key); found != FCodes.end()) {
            // Another thread compiled it meanwhile: all share its code.
            FOrder.splice(FOrder.begin(), FOrder, found->second.Age);
            return found->second.Code;
        }
        if (bytes > FLimit)
            return code;
        while (!FOrder.empty()
            && (FCodes.size() >= TRegExpr::CodeCacheMostExpressions || FHeld + bytes > FLimit))
            DropOldest(dropped);
        FOrder.push_front(key);
        FCodes.try_emplace(key, Entry { code, bytes, FOrder.begin() });
        FHeld += bytes;
        return code;
    }

    std::size_t Held()
    {
        const std::lock_guard lock(FLock);
        return FHeld;
    }

    std::size_t Limit()
    {
        const std::lock_guard lock(FLock);
        return FLimit;
    }

    void SetLimit(std::size_t bytes)
    {
        std::vector<std::shared_ptr<const SharedRegExprCode>> dropped;
        const std::lock_guard lock(FLock);
        FLimit = bytes;
        while (FHeld > FLimit)
            DropOldest(dropped);
    }

private:
    struct Entry {
        std::shared_ptr<const SharedRegExprCode> Code;
        std::size_t Bytes;
        std::list<QString>::iterator Age;
    };

    void DropOldest(std::vector<std::shared_ptr<const SharedRegExprCode>>& dropped)
    {
        const auto found = FCodes.find(FOrder.back());
        FHeld -= found->second.Bytes;
        dropped.push_back(std::move(found->second.Code));
        FCodes.erase(found);
        FOrder.pop_back();
    }

    std::mutex FLock;
    std::unordered_map<QString, Entry> FCodes;
    std::list<QString> FOrder; // keys, most recently used first
    std::size_t FHeld = 0;
    std::size_t FLimit = TRegExpr::DefaultCodeCacheBytes;
};

// What an expression's entry in the cache holds: its code, its machine code and the key's text.
std::size_t HeldBytes(const pcre2_code* code, const QString& key)
{
    std::size_t size = 0;
    std::size_t jitSize = 0;
    pcre2_pattern_info(code, PCRE2_INFO_SIZE, &size);
    pcre2_pattern_info(code, PCRE2_INFO_JITSIZE, &jitSize);
    return size + jitSize + static_cast<std::size_t>(key.size()) * sizeof(char16_t);
}

// Each thread's stack for machine-code matches, made on its first match; without one the engine uses
// a small stack of its own and a deep match falls back to the interpreter.
pcre2_jit_stack* ThreadJitStack(void*)
{
    struct Holder {
        pcre2_jit_stack* Stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        ~Holder() { pcre2_jit_stack_free(Stack); }
    };
    thread_local Holder holder;
    return holder.Stack;
}

} // namespace

struct TRegExpr::TCompiled {
    std::shared_ptr<const SharedRegExprCode> Shared;
    pcre2_code* Code = nullptr;
    pcre2_match_data* Data = nullptr;
    pcre2_match_context* Context = nullptr;
    ~TCompiled()
    {
        pcre2_match_context_free(Context);
        pcre2_match_data_free(Data);
    }
};

std::size_t TRegExpr::CodeCacheBytes()
{
    return RegExprCodeCache::Instance().Held();
}

std::size_t TRegExpr::CodeCacheLimit()
{
    return RegExprCodeCache::Instance().Limit();
}

void TRegExpr::SetCodeCacheLimit(std::size_t Bytes)
{
    RegExprCodeCache::Instance().SetLimit(Bytes);
}

TRegExpr::TRegExpr() = default;

TRegExpr::TRegExpr(const QString& AExpression)
    : FExpression(AExpression)
{
}

TRegExpr::~TRegExpr() = default;

void TRegExpr::SetExpression(const QString& Value)
{
    if (Value == FExpression && FCompiled)
        return;
    FExpression = Value;
    FCompiled.reset();
    ClearMatch();
}

void TRegExpr::SetModifier(bool& Field, bool Value)
{
    if (Field == Value)
        return;
    Field = Value;
    FCompiled.reset();
    ClearMatch();
}

void TRegExpr::SetInputString(const QString& Value)
{
    FInputString = Value;
    PrepareSubject();
    ClearMatch();
}

void TRegExpr::PrepareSubject()
{
    // The engine needs valid UTF-16 to skip its check of the whole subject on every search (which
    // would make a scan of all matches quadratic). A lone surrogate becomes U+FFFD, one unit for one,
    // so positions stay those of the input.
    FSubject = FInputString;
    const qsizetype n = FSubject.size();
    // Most texts hold no surrogate at all: blocks without one are passed over in a loop the compiler
    // can run on several units at once.
    const auto* units = FInputString.utf16();
    constexpr qsizetype block = 64;
    qsizetype first = 0;
    for (; first + block <= n; first += block) {
        bool any = false;
        for (qsizetype i = first; i < first + block; ++i)
            any |= (units[i] & 0xF800) == 0xD800;
        if (any)
            break;
    }
    for (qsizetype i = first; i < n; ++i) {
        const QChar c = FInputString.at(i);
        if (c.isHighSurrogate() && i + 1 < n && FInputString.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            FSubject[i] = QChar(QChar::ReplacementCharacter);
    }
}

void TRegExpr::ClearMatch()
{
    FStarts.clear();
    FEnds.clear();
    FLastGroup = -1;
}

void TRegExpr::Compile()
{
    if (FExpression.isEmpty())
        throw ERegExpr(QStringLiteral("TRegExpr: no expression"));
    std::uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (FModifierI)
        options |= PCRE2_CASELESS;
    if (FModifierM)
        options |= PCRE2_MULTILINE;
    if (FModifierS)
        options |= PCRE2_DOTALL;
    if (FModifierX)
        options |= PCRE2_EXTENDED;
    if (!FModifierG)
        options |= PCRE2_UNGREEDY;

    auto compiled = std::make_unique<TCompiled>();
    const QString key = QString::number(options, 16) + u':' + FExpression;
    compiled->Shared = RegExprCodeCache::Instance().Find(key);
    if (!compiled->Shared) {
        auto shared = std::make_shared<SharedRegExprCode>();
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        shared->Code = pcre2_compile(Subject(FExpression), static_cast<PCRE2_SIZE>(FExpression.size()),
            options, &errorCode, &errorOffset, nullptr);
        if (!shared->Code)
            throw ERegExpr(QStringLiteral("TRegExpr compile: %1 (at position %2)")
                               .arg(ErrorText(errorCode))
                               .arg(errorOffset + 1),
                errorCode, static_cast<int>(errorOffset) + 1);
        // Without machine code (no JIT on the platform, or no memory for it) the interpreter matches.
        shared->Jit = pcre2_jit_compile(shared->Code, PCRE2_JIT_COMPLETE) == 0;
        const std::size_t bytes = HeldBytes(shared->Code, key);
        compiled->Shared = RegExprCodeCache::Instance().Keep(key, std::move(shared), bytes);
    }
    compiled->Code = compiled->Shared->Code;
    compiled->Data = pcre2_match_data_create_from_pattern(compiled->Code, nullptr);
    compiled->Context = pcre2_match_context_create(nullptr);
    if (!compiled->Data || !compiled->Context)
        throw ERegExpr(QStringLiteral("TRegExpr: out of memory"));
    if (compiled->Shared->Jit)
        pcre2_jit_stack_assign(compiled->Context, ThreadJitStack, nullptr);
    FCompiled = std::move(compiled);
    ClearMatch();
}

bool TRegExpr::MatchAt(qsizetype Offset, std::uint32_t Options)
{
    if (!FCompiled)
        Compile();
    ClearMatch();
    if (Offset < 0 || Offset > FInputString.size())
        return false;
    pcre2_set_match_limit(FCompiled->Context, FMatchLimit);
    pcre2_set_depth_limit(FCompiled->Context, FDepthLimit);
    pcre2_set_heap_limit(FCompiled->Context, FHeapLimitKiB);
    const auto match = [&](std::uint32_t more) {
        return pcre2_match(FCompiled->Code, Subject(FSubject), static_cast<PCRE2_SIZE>(FSubject.size()),
            static_cast<PCRE2_SIZE>(Offset), Options | more | PCRE2_NO_UTF_CHECK, FCompiled->Data,
            FCompiled->Context);
    };
    // Machine code knows only the match limit and a stack of its own: depth or heap limits below the
    // defaults are kept by the interpreter. Machine code that runs out of its stack or memory leaves
    // the search to the interpreter too, and so does machine code stopped by the match limit, which it
    // counts in steps of its own: the interpreter's outcome under the same limits is the answer.
    const bool jit
        = FCompiled->Shared->Jit && FDepthLimit >= DefaultDepthLimit && FHeapLimitKiB >= DefaultHeapLimitKiB;
    int rc = match(jit ? 0 : PCRE2_NO_JIT);
    if (jit
        && (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY))
        rc = match(PCRE2_NO_JIT);
    if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL)
        return false;
    if (rc < 0) {
        // Limits (match, depth, heap) and every other run-time error end the search cleanly.
        throw ERegExpr(QStringLiteral("TRegExpr exec: %1").arg(ErrorText(rc)), rc);
    }
    const std::uint32_t pairs = pcre2_get_ovector_count(FCompiled->Data);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(FCompiled->Data);
    FStarts.resize(pairs);
    FEnds.resize(pairs);
    for (std::uint32_t i = 0; i < pairs; ++i) {
        if (ovector[2 * i] == PCRE2_UNSET) {
            FStarts[i] = -1;
            FEnds[i] = -1;
        } else {
            FStarts[i] = static_cast<qsizetype>(ovector[2 * i]);
            FEnds[i] = static_cast<qsizetype>(ovector[2 * i + 1]);
            FLastGroup = static_cast<int>(i);
        }
    }
    // \K may put the start behind the end; keep the match well formed.
    if (FStarts[0] > FEnds[0])
        FStarts[0] = FEnds[0];
    return true;
}

bool TRegExpr::Exec(const QString& AInputString)
{
    SetInputString(AInputString);
    return MatchAt(0, 0);
}

bool TRegExpr::Exec()
{
    return MatchAt(0, 0);
}

bool TRegExpr::ExecPos(int AOffset)
{
    return MatchAt(AOffset < 1 ? 0 : AOffset - 1, 0);
}

bool TRegExpr::ExecNext()
{
    if (FLastGroup < 0)
        throw ERegExpr(QStringLiteral("TRegExpr: ExecNext without a preceding match"));
    const qsizetype start = FStarts[0];
    const qsizetype end = FEnds[0];
    if (end > start)
        return MatchAt(end, 0);
    // After an empty match, first look for a non-empty one at the same place, then move on by one
    // character so that the search always advances.
    if (MatchAt(end, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED))
        return true;
    qsizetype next = end + 1;
    if (end < FInputString.size() && FInputString.at(end).isHighSurrogate() && next < FInputString.size()
        && FInputString.at(next).isLowSurrogate())
        ++next;
    if (next > FInputString.size())
        return false;
    return MatchAt(next, 0);
}

int TRegExpr::SubExprMatchCount() const
{
    return FLastGroup;
}

QString TRegExpr::Match(int Idx) const
{
    if (Idx < 0 || Idx > FLastGroup || FStarts[Idx] < 0)
        return QString();
    return FInputString.mid(FStarts[Idx], FEnds[Idx] - FStarts[Idx]);
}

int TRegExpr::MatchPos(int Idx) const
{
    if (Idx < 0 || Idx > FLastGroup || FStarts[Idx] < 0)
        return -1;
    return static_cast<int>(FStarts[Idx]) + 1;
}

int TRegExpr::MatchLen(int Idx) const
{
    if (Idx < 0 || Idx > FLastGroup || FStarts[Idx] < 0)
        return -1;
    return static_cast<int>(FEnds[Idx] - FStarts[Idx]);
}

QString TRegExpr::Substitute(const QString& ATemplate) const
{
    QString result;
    result.reserve(ATemplate.size());
    for (qsizetype i = 0; i < ATemplate.size(); ++i) {
        const QChar c = ATemplate.at(i);
        if (c == u'\\' && i + 1 < ATemplate.size()) {
            result += ATemplate.at(++i);
            continue;
        }
        if (c != u'$' || i + 1 >= ATemplate.size()) {
            result += c;
            continue;
        }
        const QChar n = ATemplate.at(i + 1);
        if (n == u'$') {
            result += u'$';
            ++i;
        } else if (n == u'&') {
            result += Match(0);
            ++i;
        } else if (n.isDigit() && n.unicode() < 128) {
            result += Match(n.unicode() - u'0');
            ++i;
        } else if (n == u'{') {
            const qsizetype close = ATemplate.indexOf(u'}', i + 2);
            bool ok = false;
            const int idx = close > 0 ? ATemplate.mid(i + 2, close - i - 2).toInt(&ok) : 0;
            if (ok) {
                result += Match(idx);
                i = close;
            } else {
                result += c;
            }
        } else {
            result += c;
        }
    }
    return result;
}

QString TRegExpr::Replace(const QString& AInputStr, const QString& AReplaceStr, bool AUseSubstitution)
{
    QString result;
    qsizetype done = 0;
    bool found = Exec(AInputStr);
    while (found) {
        result += FInputString.mid(done, FStarts[0] - done);
        result += AUseSubstitution ? Substitute(AReplaceStr) : AReplaceStr;
        done = FEnds[0];
        found = ExecNext();
    }
    result += FInputString.mid(done);
    return result;
}

QString TRegExpr::QuoteRegExprMetaChars(const QString& AStr)
{
    static const QString meta = QStringLiteral("^$.[]()|?+*{}\\/-#");
    QString result;
    result.reserve(AStr.size() * 2);
    for (const QChar c : AStr) {
        if (meta.contains(c))
            result += u'\\';
        result += c;
    }
    return result;
}
