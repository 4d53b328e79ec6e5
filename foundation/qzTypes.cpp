/*
 * Turns the shared enumerations into display names and back, and writes and reads variants as
 * text. Each reader trims and upper-cases its argument through TrimUpper, then falls back to a
 * fixed value or to the caller's default when nothing matches. Type words come from the single
 * TypeWords table, so GetVarTypeStr and GetVarTypeFromStr stay in step. VarToStrExt handles the
 * floating types itself, lets VarToStrExtAscii write empty, null, integers, dates and Booleans
 * into a stack buffer, and otherwise uses the variant's own text. StrToVarExt goes the other way:
 * it picks a conversion by type code and turns any exception into a null variant.
 */
#include "qzTypes.h"

#include "foundation/qzConversion.h"
#include "foundation/qzDateTime.h"
#include "foundation/qzStringsCore.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// Common key for every text reader here: surrounding blanks are removed and the rest is
// upper-cased, so " mssql " compares equal to "MSSQL".
QString TrimUpper(const QString& s)
{
    return UpperCaseW(Trim(s));
}

// One row of the type-word table: a variant type code and a NUL-terminated UTF-16 word.
struct TypeWord {
    TVarType code;
    const char16_t* word;
};

// The word written for each code comes first; further words of a code are only read.
constexpr TypeWord TypeWords[] = {
    { varEmpty, u"EMPTY" },
    { varNull, u"NULL" },
    { varSmallint, u"SMALLINT" },
    { varInteger, u"INT" },
    { varSingle, u"SINGLE" },
    { varDouble, u"DOUBLE" },
    { varDouble, u"FLOAT" },
    { varDouble, u"REAL" },
    { varCurrency, u"CURRENCY" },
    { varDate, u"DATE" },
    { varDate, u"TIME" },
    { varOleStr, u"UCS2STR" },
    { varDispatch, u"DISPATCH" },
    { varError, u"ERROR" },
    { varBoolean, u"BOOLEAN" },
    { varBoolean, u"BOOL" },
    { varVariant, u"VARIANT" },
    { varUnknown, u"UNKNOWN" },
    { varShortInt, u"SHORTINT" },
    { varByte, u"BYTE" },
    { varWord, u"WORD" },
    { varLongWord, u"LONGWORD" },
    { varInt64, u"INT64" },
    { varStrArg, u"STRARG" },
    { varUStrArg, u"USTRARG" },
    { varString, u"STRING" },
    { varAny, u"ANY" },
    { varUString, u"UCS4STR" },
    { varTypeMask, u"TYPEMASK" },
    { varArray, u"ARRAY" },
    { varByRef, u"BYREF" },
};

// Integer codes for both writing, through RawInt, and reading, through StrToInt: Smallint, Integer
// and every code in the numeric range from varShortInt to varInt64.
bool IsIntegerCode(TVarType t)
{
    return t == varSmallint || t == varInteger || (t >= varShortInt && t <= varInt64);
}

// The date's text in ASCII into Out (room for 24 characters); its length, 0 outside the years 1 to 9999.
int DateToVariantText(TDateTime value, char* Out)
{
    // The stamp is built from the same value that is decoded below; its Date gives the range
    // check, and its rounded Time decides which parts are written.
    const TTimeStamp stamp = DateTimeToTimeStamp(value);
    // Outside the years 1 to 9999 there is no date to write.
    if (stamp.Date < 1 || stamp.Date > DateDelta + 2958465)
        return 0;
    // The fields as FormatDateTime takes them, written without a format text.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDateTime(value, year, month, day, hour, minute, second, msec);
    // If decoding gave no valid month, the date part is written as 0000-01-01 instead of as
    // out-of-range digits.
    if (month < 1) {
        year = 0;
        month = 1;
        day = 1;
    }
    char* out = Out;
    // Writes Number right-aligned in exactly Width digits, filled from the right with leading
    // zeros, then moves the cursor; for example put(7, 2) writes "07" and put(123, 4) writes
    // "0123".
    const auto put = [&out](int Number, int Width) {
        for (int i = Width - 1; i >= 0; --i, Number /= 10)
            out[i] = char('0' + Number % 10);
        out += Width;
    };
    // Decided on the rounded milliseconds, so that a time just before midnight that rounds up is
    // written with its date and not as "00:00:00" of day 0.
    if (stamp.Date != DateDelta || stamp.Time == 0) {
        // A full date is "YYYY-MM-DD", 4+1+2+1+2 = 10 characters; with " hh:mm:ss" appended it is
        // 19, within the 24-character room.
        put(year, 4);
        *out++ = '-';
        put(month, 2);
        *out++ = '-';
        put(day, 2);
        // A time of exactly zero writes the date alone, with no "00:00:00".
        if (stamp.Time == 0)
            return int(out - Out);
        *out++ = ' ';
    }
    // Reached with the date or alone for a time-only value; seconds are the last field, and
    // milliseconds are never written.
    put(hour, 2);
    *out++ = ':';
    put(minute, 2);
    *out++ = ':';
    put(second, 2);
    return int(out - Out);
}

} // namespace

// Each versioned MSSQL kind has its own name, but GetDatabaseType reads back only the plain
// "MSSQL"; qzDBT_Unknown and unlisted values give "Unknown".
QString TqzTypes::GetDatabaseTypeStr(TqzDatabaseType DbType)
{
    switch (DbType) {
    case qzDBT_MSSQL:
        return QStringLiteral("MSSQL");
    case qzDBT_MSSQL2000:
        return QStringLiteral("MSSQL2000");
    case qzDBT_MSSQL2005:
        return QStringLiteral("MSSQL2005");
    case qzDBT_MSSQL2008:
        return QStringLiteral("MSSQL2008");
    case qzDBT_MSSQL2012:
        return QStringLiteral("MSSQL2012");
    case qzDBT_MSSQL2014:
        return QStringLiteral("MSSQL2014");
    case qzDBT_MSSQL2016:
        return QStringLiteral("MSSQL2016");
    case qzDBT_MySQL:
        return QStringLiteral("MySQL");
    case qzDBT_Oracle:
        return QStringLiteral("Oracle");
    case qzDBT_DB2:
        return QStringLiteral("DB2");
    case qzDBT_Informix:
        return QStringLiteral("Informix");
    case qzDBT_SQLite:
        return QStringLiteral("SQLite");
    case qzDBT_PostgreSQL:
        return QStringLiteral("PostgreSQL");
    default:
        return QStringLiteral("Unknown");
    }
}

// Any text other than the seven names, the empty text included, gives qzDBT_Unknown.
TqzDatabaseType TqzTypes::GetDatabaseType(const QString& DbType)
{
    const QString s = TrimUpper(DbType);
    if (s == u"MSSQL")
        return qzDBT_MSSQL;
    if (s == u"MYSQL")
        return qzDBT_MySQL;
    if (s == u"ORACLE")
        return qzDBT_Oracle;
    if (s == u"DB2")
        return qzDBT_DB2;
    if (s == u"INFORMIX")
        return qzDBT_Informix;
    if (s == u"SQLITE")
        return qzDBT_SQLite;
    if (s == u"POSTGRESQL")
        return qzDBT_PostgreSQL;
    return qzDBT_Unknown;
}

// Only x86 and x64 have names; qzCPU_Unknown and any other value give "Unknown".
QString TqzTypes::GetCPUPlatformStr(TqzCPUPlatform CPUPlatform)
{
    switch (CPUPlatform) {
    case qzCPU_x86:
        return QStringLiteral("x86");
    case qzCPU_x64:
        return QStringLiteral("x64");
    default:
        return QStringLiteral("Unknown");
    }
}

// Win32 maps to x86 and Win64 to x64; Common, None and Unknown carry no CPU and give
// qzCPU_Unknown.
TqzCPUPlatform TqzTypes::GetCPUPlatformFromOSPlatform(TqzOSPlatform OSPlatform)
{
    switch (OSPlatform) {
    case qzOSP_Win32:
        return qzCPU_x86;
    case qzOSP_Win64:
        return qzCPU_x64;
    default:
        return qzCPU_Unknown;
    }
}

// qzOSP_None is written as the empty text, while qzOSP_Unknown and unlisted values are written
// "Unknown".
QString TqzTypes::GetOSPlatformStr(TqzOSPlatform OSPlatform)
{
    switch (OSPlatform) {
    case qzOSP_Common:
        return QStringLiteral("Common");
    case qzOSP_Win32:
        return QStringLiteral("Win32");
    case qzOSP_Win64:
        return QStringLiteral("Win64");
    case qzOSP_None:
        return QString();
    default:
        return QStringLiteral("Unknown");
    }
}

// Reads the three names GetOSPlatformStr writes; "Unknown", the empty text and any other word give
// the caller's Default.
TqzOSPlatform TqzTypes::GetOSPlatformFromStr(const QString& OSPlatform, TqzOSPlatform Default)
{
    const QString s = TrimUpper(OSPlatform);
    if (s == u"WIN32")
        return qzOSP_Win32;
    if (s == u"WIN64")
        return qzOSP_Win64;
    if (s == u"COMMON")
        return qzOSP_Common;
    return Default;
}

// qzSFT_Editbox and any unlisted value fall to "Editbox".
QString TqzTypes::GetSchemeFieldTypeStr(TqzSchemeFieldType FieldType)
{
    switch (FieldType) {
    case qzSFT_Checkbox:
        return QStringLiteral("Checkbox");
    case qzSFT_Combobox:
        return QStringLiteral("Combobox");
    case qzSFT_Memobox:
        return QStringLiteral("Memobox");
    case qzSFT_Datebox:
        return QStringLiteral("Datebox");
    case qzSFT_Separator:
        return QStringLiteral("Separator");
    default:
        return QStringLiteral("Editbox");
    }
}

// Unrecognised text reads as qzSFT_Editbox, the same fallback GetSchemeFieldTypeStr uses.
TqzSchemeFieldType TqzTypes::GetSchemeFieldTypeFromStr(const QString& FieldType)
{
    const QString s = TrimUpper(FieldType);
    if (s == u"CHECKBOX")
        return qzSFT_Checkbox;
    if (s == u"COMBOBOX")
        return qzSFT_Combobox;
    if (s == u"MEMOBOX")
        return qzSFT_Memobox;
    if (s == u"DATEBOX")
        return qzSFT_Datebox;
    if (s == u"SEPARATOR")
        return qzSFT_Separator;
    return qzSFT_Editbox;
}

// tpLower has no case of its own, so it and any unlisted value are written "Lower".
QString TqzTypes::GetThreadPriorityStr(TThreadPriority Priority)
{
    switch (Priority) {
    case tpIdle:
        return QStringLiteral("Idle");
    case tpLowest:
        return QStringLiteral("Lowest");
    case tpNormal:
        return QStringLiteral("Normal");
    case tpHigher:
        return QStringLiteral("Higher");
    case tpHighest:
        return QStringLiteral("Highest");
    case tpTimeCritical:
        return QStringLiteral("Timecritical");
    default:
        return QStringLiteral("Lower");
    }
}

// A number from tpIdle to tpTimeCritical is taken as that priority; a number below or above that
// range gives tpLower.
TThreadPriority TqzTypes::GetThreadPriority(std::int32_t Priority)
{
    if (Priority >= tpIdle && Priority <= tpTimeCritical)
        return static_cast<TThreadPriority>(Priority);
    return tpLower;
}

QString TqzTypes::GetEnterpriseServiceStr(TqzEnterpriseService Service)
{
    // Indexed by the enumeration's value, so the order must match TqzEnterpriseService from
    // qzES_ExportService on.
    static const char16_t* const names[] = { u"qzExportService", u"qzConversionEngine", u"qzUserExit",
        u"qzRecognitionEngine", u"qzImportEngine", u"qzWorkerEngine", u"qzConfigService", u"qzLogService",
        u"qzMailService", u"qzScanService", u"qzPrintService", u"qzArchiveService", u"qzIndexService",
        u"qzSchedulerService", u"qzWebService" };
    // The check stops before qzES_None, so qzES_None, negative values and larger values get the
    // empty text.
    if (Service >= qzES_ExportService && Service < qzES_None)
        return QString::fromUtf16(names[Service]);
    return QString();
}

QString TqzTypes::GetVarTypeStr(TVarType VarType)
{
    // The first match wins, so a code with several words is written with its first one: varDouble
    // as "DOUBLE" and varDate as "DATE".
    for (const TypeWord& w : TypeWords)
        if (w.code == VarType)
            return QString::fromUtf16(w.word);
    return QStringLiteral("UNKNOWN");
}

TVarType TqzTypes::GetVarTypeFromStr(const QString& VarType, TVarType Default)
{
    const QString s = TrimUpper(VarType);
    // Every word in the table is accepted, so "FLOAT", "REAL" and "DOUBLE" all read as varDouble.
    for (const TypeWord& w : TypeWords)
        if (s == QStringView(w.word))
            return w.code;
    return Default;
}

int TqzTypes::VarToStrExtAscii(const Variant& Value, char* Out)
{
    const TVarType t = Value.VarType();
    // Empty and null write nothing and report length 0.
    if (t == varEmpty || t == varNull)
        return 0;
    if (IsIntegerCode(t))
        return int(std::to_chars(Out, Out + VarTextRoom, Value.RawInt()).ptr - Out);
    if (t == varDate)
        return DateToVariantText(Value.RawDouble(), Out);
    if (t == varBoolean) {
        // The word is copied without a terminating NUL; callers use the returned length.
        const std::string_view word = Value.RawInt() != 0 ? "True" : "False";
        std::memcpy(Out, word.data(), word.size());
        return int(word.size());
    }
    // -1 tells VarToStrExt to take another route for this type.
    return -1;
}

QString TqzTypes::VarToStrExt(const Variant& Value)
{
    try {
        const TVarType t = Value.VarType();
        // Floating types are formatted by TqzConversion::FloatToStr, because the ASCII path
        // returns -1 for them.
        if (t == varSingle || t == varDouble || t == varCurrency)
            return QString::fromLatin1(TqzConversion::FloatToStr(Value));
        char text[VarTextRoom];
        const int length = VarToStrExtAscii(Value, text);
        // Length 0 gives the empty text for empty and null; -1 falls back to the variant's own
        // ToString for texts and other types.
        return length >= 0 ? QString::fromLatin1(text, length) : Value.ToString();
    } catch (...) {
        // Any exception from the conversions ends here, so callers get the empty text and never
        // see a raise.
        return QString();
    }
}

Variant TqzTypes::StrToVarExt(const QString& Value, TVarType VarType)
{
    try {
        if (VarType == varEmpty || VarType == varNull)
            return Value.isEmpty() ? Variant::Null() : Variant(Value);
        if (IsIntegerCode(VarType))
            return Variant(static_cast<long long>(TqzConversion::StrToInt(Value, -1)));
        if (VarType == varSingle || VarType == varDouble || VarType == varCurrency)
            return Variant(TqzConversion::StrToReal(Value, false, 0));
        if (VarType == varDate)
            return TqzDateTime::StrToDateVariant(Value);
        if (VarType == varBoolean)
            return Variant(TqzConversion::StrToBool(Value));
        // Every other code, text codes and varUnknown included, keeps the text as it is.
        return Variant(Value);
    } catch (...) {
        return Variant::Null();
    }
}

Variant TqzTypes::StrToVarExt(const QString& Value, const QString& VarType)
{
    // startsWith is case-sensitive and runs before trimming, so "CDT_INT" reads as varInteger,
    // while " cdt_int" keeps its prefix, is not found, and reads as text.
    const QString word = VarType.startsWith(QStringLiteral("CDT_")) ? VarType.mid(4) : VarType;
    // varUnknown as the default sends an unknown word to the last branch, which keeps the value as
    // text.
    return StrToVarExt(Value, GetVarTypeFromStr(word, varUnknown));
}
