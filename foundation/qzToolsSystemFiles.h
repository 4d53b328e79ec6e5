#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

#include <QByteArray>
#include <QString>

#include <memory>

// TqzTools: the services and hosts files, file types, desktop links, the HTML clipboard,
// passwords, the quick diagnostic log, configuration strings and resources.
class TqzToolsSystemFiles {
public:
    TqzToolsSystemFiles() = delete;

    // The port of a service in the services file; 0 for an empty port, -1 for an unreadable one or
    // a missing service. Raises EFOpenError when the file cannot be read.
    static int GetServicesPort(const QString& Typ);
    // Replaces the service's line or appends one. Fields holding CR, LF or NUL are refused. The file
    // is replaced through a temporary file, or rewritten in place when it cannot be renamed over.
    static bool SetServiceSettings(
        const QString& Name, const QString& Port, const QString& ConnectionType, const QString& Comment);
    // The address of the first entry naming Host as a whole host name (without case). Raises
    // EFOpenError when the file cannot be read.
    static bool GetHostSettings(const QString& Host, QString& Address);
    // Appends "Address  Host" to the hosts file; entries holding CR, LF or NUL are refused.
    static bool SetHostSettings(const QString& Address, const QString& Host);

    // The file type's keys in the registry's classes view.
    static bool RegisterFileType(const QString& ExeFile, const QString& FileType, const QString& Extension,
        const QString& IconFile, int IconId, bool EnableNewFile);
    // A desktop entry starting FileName with Parameter (split by the Windows command-line rules) in
    // FileName's folder. A LinkFile ending in ".lnk" gets ".desktop" in its place. The entry replaces
    // LinkFile (that exact file, never a mask) through a temporary file. Values holding CR, LF or NUL
    // are refused (False).
    static bool CreateLinkFile(const QString& FileName, const QString& Parameter, const QString& Description,
        const QString& LinkFile, const QString& IconFile, int IconId);
    // There is no setup-information installer here: always False.
    static bool InstallINF(const QString& PathName, std::intptr_t hParent);

    // PlainStr as text and HtmlStr as "text/html" and in the Windows "HTML Format" (header with
    // offsets). False when the HTML Format text would reach 1,000,000 bytes.
    static bool CopyHTMLToClipBoard(const QString& PlainStr, const QString& HtmlStr);
    // The bytes of the "HTML Format" text of Html, with its terminating zero; empty when too long.
    static QByteArray HtmlClipboardText(const QString& Html);

    // PWLen characters from the system's random source: digits and letters, with HighSec also
    // "!%#$+?*"; each kind, then each character of the kind, equally likely.
    static QByteArray GeneratePassword(int PWLen, bool HighSec);

    // Appends "[dd.mm.yyyy hh:nn:ss-zzz] " and the text of Data to OtherLogFile, or to "qdl.log" in
    // the program's folder.
    static bool qdl(const Variant& Data, const QString& OtherLogFile);

    static QString GetConfigStringParameter(
        const QString& ConfigString, const QString& Parameter, const QString& Default);
    static bool GetConfigStringParameters(
        const QString& ConfigString, const QString& Parameter, TStrings& Values);
    // Creates Values when it is missing.
    static bool GetConfigStringParameters(
        const QString& ConfigString, const QString& Parameter, std::unique_ptr<TStringList>& Values);

    // The program's resource ":/" + DType + "/" + Name (a Qt resource; the lower-cased type folder
    // too), its bytes decoded as Windows-1252. Raises EResNotFound when there is none.
    static QString GetResource(const QString& Name, const QString& DType);
};
