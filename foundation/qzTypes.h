#pragma once

// The enumerations and records shared by all own code, and TqzTypes, which turns their values into
// display names and back and owns the variant-as-text format.

#include "platform/rtl/Threads.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <vector>

class TObject;
struct TRect;

enum TqzLogInfoType : int {
    qzLog_Info,
    qzLog_Error,
    qzLog_Warning,
    qzLog_Success,
    qzLog_Debug,
    qzLog_Trace,
    qzLog_Process,
    qzLog_Startup,
    qzLog_Shutdown,
    qzLog_Critical,
    qzLog_Note,
    qzLog_User,
    qzLog_Verify,
    qzLog_Create,
    qzLog_Modify,
    qzLog_Delete,
    qzLog_Input,
    qzLog_Blob,
    qzLog_Meta,
    qzLog_Subject,
    qzLog_Register,
    qzLog_Import,
    qzLog_Export,
    qzLog_Unknown
};

enum TqzLogOriginType : int { qzLOT_System, qzLOT_User };

// The two last kinds stand for the databases this platform reaches besides the original ones.
enum TqzDatabaseType : int {
    qzDBT_Unknown,
    qzDBT_MSSQL,
    qzDBT_MSSQL2000,
    qzDBT_MSSQL2005,
    qzDBT_MSSQL2008,
    qzDBT_MSSQL2012,
    qzDBT_MSSQL2014,
    qzDBT_MSSQL2016,
    qzDBT_MySQL,
    qzDBT_Oracle,
    qzDBT_DB2,
    qzDBT_Informix,
    qzDBT_SQLite,
    qzDBT_PostgreSQL
};

enum TqzCPUPlatform : int { qzCPU_x86, qzCPU_x64, qzCPU_Unknown };

enum TqzOSPlatform : int { qzOSP_Unknown, qzOSP_Common, qzOSP_Win32, qzOSP_Win64, qzOSP_None };

enum TqzWindowsVersion : int {
    qzWV_Unknown,
    qzWV_Win2000,
    qzWV_WinXP,
    qzWV_WinVista,
    qzWV_Win7,
    qzWV_Win8,
    qzWV_Win8_1,
    qzWV_Win10,
    qzWV_WinServer2003,
    qzWV_WinServer2008,
    qzWV_WinServer2003R2,
    qzWV_WinServer2008R2,
    qzWV_WinServer2012,
    qzWV_WinServer2012R2,
    qzWV_WinServer2016
};

enum TqzVersionComparison : int { qzVC_Unknown, qzVC_Identical, qzVC_Older, qzVC_Newer };

enum TqzEncoding : int {
    qzENC_None,
    qzENC_Base64,
    qzENC_Strong,
    qzENC_Mega,
    qzENC_RVQ,
    qzENC_Service,
    qzENC_Internal
};

enum TqzFieldDataType : int {
    qzFDT_Text,
    qzFDT_VarChar,
    qzFDT_Date,
    qzFDT_Numeric,
    qzFDT_Float,
    qzFDT_Currency,
    qzFDT_Boolean
};

enum TqzSchemeFieldType : int {
    qzSFT_Editbox,
    qzSFT_Checkbox,
    qzSFT_Combobox,
    qzSFT_Memobox,
    qzSFT_Datebox,
    qzSFT_Separator
};

enum TqzThemeOption : int { qzTO_Unknown, qzTO_Enabled, qzTO_Disabled };

enum TqzOCREngine : int { qzOCR_FineReader, qzOCR_Transym, qzOCR_Tesseract, qzOCR_MSO };

enum TqzSQLQueryType : int { qzSQT_SELECT, qzSQT_INSERT, qzSQT_UPDATE, qzSQT_DELETE };

enum TqzHTTPHeaderType : int { qzHHT_Custom, qzHHT_Raw };

enum TqzIPType : int { qzIPv4, qzIPv6, qzIPUnknown };

enum TEngineType : int {
    qzET_Unknown,
    qzET_ExportService,
    qzET_ConversionEngine,
    qzET_UserExit,
    qzET_RecognitionEngine,
    qzET_ImportEngine,
    qzET_WorkerEngine
};

enum TCharEncodeType : int { qzCE_UTF8, qzCE_UTF16 };

enum TFileTimes : int { ftLastAccess, ftLastWrite, ftCreation };

enum TFileAge : int { faYounger, faOlder };

// One value per service program of the product family; the last one stands for none.
enum TqzEnterpriseService : int {
    qzES_ExportService,
    qzES_ConversionEngine,
    qzES_UserExit,
    qzES_RecognitionEngine,
    qzES_ImportEngine,
    qzES_WorkerEngine,
    qzES_ConfigService,
    qzES_LogService,
    qzES_MailService,
    qzES_ScanService,
    qzES_PrintService,
    qzES_ArchiveService,
    qzES_IndexService,
    qzES_SchedulerService,
    qzES_WebService,
    qzES_None
};

// An id of 32 hexadecimal digits.
using TIdType = QString;
using TStringArray = std::vector<QString>;
using TWideStringArray = std::vector<QString>;

struct TRelRect {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
    double Width = 0;
    double Height = 0;
    friend bool operator==(const TRelRect&, const TRelRect&) = default;
};

struct TAdvRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    friend bool operator==(const TAdvRect&, const TAdvRect&) = default;
};

struct TqzVersion {
    Cardinal Major = 0;
    Cardinal Minor = 0;
    Cardinal Revision = 0;
    Cardinal Build = 0;
    friend bool operator==(const TqzVersion&, const TqzVersion&) = default;
};

struct TqzAlternativeValue {
    QString Value;
    Variant VarValue;
    TVarType VarType = varEmpty;
    double Confidence = 0;
    TRelRect Zone;
    std::int32_t Page = 0;
};
using TqzAlternativeValues = std::vector<TqzAlternativeValue>;

struct TqzMetaField {
    QString IntField;
    QString ExtField;
    QString Value;
    Variant VarValue;
    TVarType VarType = varEmpty;
    double Confidence = 0;
    TRelRect Zone;
    std::int32_t Page = 0;
    TqzAlternativeValues Alternatives;
};
using TqzMetaData = std::vector<TqzMetaField>;

struct TqzUrlParam {
    QString Param;
    QString Value;
    QByteArray RawValue;
    TqzEncoding Encoding = qzENC_None;
};
using TqzUrlParams = std::vector<TqzUrlParam>;

struct TqzKeyValue {
    QString Key;
    QString Value;
    friend bool operator==(const TqzKeyValue&, const TqzKeyValue&) = default;
};
using TqzKeyValueList = std::vector<TqzKeyValue>;

struct TqzFileInfo {
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFilename;
    QString ProductName;
    QString ProductVersion;
    QString Comment;
};

struct TqzIPAddress {
    QString Address;
    TqzIPType IPType = qzIPUnknown;
    std::vector<std::int32_t> OctetArray;
};
using TqzIPRanges = std::vector<TqzIPAddress>;

class TqzTypes final {
public:
    TqzTypes() = delete;

    // Display names. The "FromStr" readers trim and upper-case their argument before comparing.
    static QString GetDatabaseTypeStr(TqzDatabaseType DbType);
    static TqzDatabaseType GetDatabaseType(const QString& DbType);
    static QString GetCPUPlatformStr(TqzCPUPlatform CPUPlatform);
    static TqzCPUPlatform GetCPUPlatformFromOSPlatform(TqzOSPlatform OSPlatform);
    static QString GetOSPlatformStr(TqzOSPlatform OSPlatform);
    static TqzOSPlatform GetOSPlatformFromStr(const QString& OSPlatform, TqzOSPlatform Default);
    static QString GetSchemeFieldTypeStr(TqzSchemeFieldType FieldType);
    static TqzSchemeFieldType GetSchemeFieldTypeFromStr(const QString& FieldType);
    static QString GetThreadPriorityStr(TThreadPriority Priority);
    static TThreadPriority GetThreadPriority(std::int32_t Priority);
    // The program file name of a service; the empty text for qzES_None and unknown values.
    static QString GetEnterpriseServiceStr(TqzEnterpriseService Service);

    // Rectangles. The builders count both edges (Width = Right - Left + 1); the readers of
    // left-top-right-bottom texts do not. Texts are "Left,Top,Right,Bottom" without blanks.
    static TRelRect FloatRect(double Left, double Top, double Right, double Bottom);
    static TAdvRect AdvRect(std::int32_t Left, std::int32_t Top, std::int32_t Right, std::int32_t Bottom);
    static TRelRect StrToFloatRect(const QString& Rect);
    static TRelRect StrToFloatRectLTWH(const QString& Rect);
    static TAdvRect FloatRectToAdvRect(const TRelRect& Rect);
    static QByteArray AdvRectToStr(const TAdvRect& Rect);
    static QByteArray RectToStr(const TRect& Rect);
    static TAdvRect StrToAdvRect(const QString& Rect);
    // An unreadable part gives -1, a missing one 0.
    static TRect StrToRect(const QString& Size);
    static bool IsRectEmpty(const TRect& Rect);
    static bool IsRectEmpty(const TRelRect& Rect);
    static bool IsRectEmpty(const TAdvRect& Rect);

    // Variants. The numeric conversions read text variants as decimal numbers with "," or "." and
    // round halves to even; a value the result type cannot hold raises EVariantOverflowError.
    static TVarType GetVarType(const Variant& Value);
    static TVarType GetVarTypeFromFieldDataType(TqzFieldDataType DataType);
    static bool IsNumericVariant(const Variant& myVar);
    static bool IsMathVariant(const Variant& myVar);
    static bool IsArrayVariant(const Variant& V);
    static bool VarIsType(const Variant& V, std::initializer_list<int> AVarTypes);
    static bool VarIsInitial(const Variant& myVar);
    static QString VarToStr(const Variant& V);
    static std::int32_t VarToInteger(const Variant& V);
    static Int64 VarToInt64(const Variant& V);
    static double VarToFloat(const Variant& V);
    static bool VarToBoolean(const Variant& V);
    // Objects travel as their address in a 64-bit integer variant.
    static std::intptr_t VarToIntObject(const Variant& V);
    static TObject* VarToObject(const Variant& V);
    static Variant ObjectToVar(const TObject* Obj);
    // One text per element of a one-dimensional array; raises "invalid array dimension" otherwise.
    static TWideStringArray VarArrayAsStringArray(const Variant& V);

    // Type words of variant type codes ("INT", "DOUBLE", "UCS2STR", ...); codes without a word are
    // written "UNKNOWN".
    static QString GetVarTypeStr(TVarType VarType);
    static TVarType GetVarTypeFromStr(const QString& VarType, TVarType Default);

    // The variant-as-text format. Writing never raises (a failure gives the empty text); reading never
    // raises (a failure gives a null variant). Integers come back as 64-bit integers, single, double
    // and currency as doubles.
    static QString VarToStrExt(const Variant& Value);
    // The same form for empty, null, integers, dates and Booleans, written in ASCII into Out, which
    // has room for VarTextRoom characters; its length, or -1 for the other types.
    static constexpr int VarTextRoom = 32;
    static int VarToStrExtAscii(const Variant& Value, char* Out);
    static Variant StrToVarExt(const QString& Value, TVarType VarType);
    // The type word may carry the prefix "CDT_"; an unknown word reads the value as text.
    static Variant StrToVarExt(const QString& Value, const QString& VarType);
};
