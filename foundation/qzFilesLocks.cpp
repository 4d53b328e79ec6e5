/*
 * Holds files by exclusive whole-file locks taken through OsLockOpenFile, tests whether a file is
 * held, finds a file's owner, and maps between file extensions and MIME types. A lock lasts
 * exactly as long as its descriptor: CreateFileLock hands the descriptor out as the handle and
 * ReleaseFileLock closes it, so each successful CreateFileLock needs one ReleaseFileLock. Both
 * MIME lookups scan MimeTable in row order before asking TqzRegistry, so a table row always wins
 * over a registry value.
 */
#include "qzFilesLocks.h"

#include "foundation/qzFilesNative.h"
#include "foundation/qzRegistry.h"
#include "foundation/qzStrings.h"
#include "platform/os/FileLock.h"
#include "platform/os/System.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace qzFilesNative;

namespace {

// One pairing of a lower-case extension, without its dot, with a MIME type; both are static string
// literals, so the table owns nothing.
struct TMimeRow {
    const char* Extension;
    const char* Type;
};

// Searched from the first row to the last in both directions; the first match wins.
constexpr TMimeRow MimeTable[] = {
    { "", "application/octet-stream" },
    { "eml", "message/rfc822" },
    { "xml", "text/xml" },
    { "txt", "text/plain" },
    { "bmp", "image/bmp" },
    { "cod", "image/cis-cod" },
    { "gif", "image/gif" },
    { "png", "image/png" },
    { "ief", "image/ief" },
    { "jpg", "image/jpeg" },
    { "jpe", "image/jpeg" },
    { "jpeg", "image/jpeg" },
    { "jfif", "image/pipeg" },
    { "svg", "image/svg+xml" },
    { "tif", "image/tiff" },
    { "tiff", "image/tiff" },
    { "ras", "image/x-cmu-raster" },
    { "cmx", "image/x-cmx" },
    { "ico", "image/x-icon" },
    { "pnm", "image/x-portable-anymap" },
    { "pbm", "image/x-portable-bitmap" },
    { "pgm", "image/x-portable-graymap" },
    { "ppm", "image/x-portable-pixmap" },
    { "rgb", "image/x-rgb" },
    { "xbm", "image/x-xbitmap" },
    { "xpm", "image/x-xpixmap" },
    { "xwd", "image/x-xwindowdump" },
    { "mht", "message/rfc822" },
    { "mhtml", "message/rfc822" },
    { "nws", "message/rfc822" },
    { "css", "text/css" },
    { "323", "text/h323" },
    { "htm", "text/html" },
    { "html", "text/html" },
    { "stm", "text/html" },
    { "pdf", "application/pdf" },
    { "ps", "application/postscript" },
    { "ai", "application/postscript" },
    { "eps", "application/postscript" },
    { "evy", "application/envoy" },
    { "fif", "application/fractals" },
    { "spl", "application/futuresplash" },
    { "hta", "application/hta" },
    { "acx", "application/internet-property-stream" },
    { "hqx", "application/mac-binhex40" },
    { "doc", "application/msword" },
    { "docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document" },
    { "dot", "application/msword" },
    { "*", "application/octet-stream" },
    { "bin", "application/octet-stream" },
    { "class", "application/octet-stream" },
    { "dms", "application/octet-stream" },
    { "exe", "application/octet-stream" },
    { "lha", "application/octet-stream" },
    { "lzh", "application/octet-stream" },
    { "oda", "application/oda" },
    { "axs", "application/olescript" },
    { "prf", "application/pics-rules" },
    { "p10", "application/pkcs10" },
    { "crl", "application/pkix-crl" },
    { "rtf", "application/rtf" },
    { "setpay", "application/set-payment-initiation" },
    { "setreg", "application/set-registration-initiation" },
    { "xls", "application/vnd.ms-excel" },
    { "xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" },
    { "xla", "application/vnd.ms-excel" },
    { "xlc", "application/vnd.ms-excel" },
    { "xlm", "application/vnd.ms-excel" },
    { "xlt", "application/vnd.ms-excel" },
    { "xlw", "application/vnd.ms-excel" },
    { "msg", "application/vnd.ms-outlook" },
    { "msg", "application/x-msg" },
    { "sst", "application/vnd.ms-pkicertstore" },
    { "cat", "application/vnd.ms-pkiseccat" },
    { "stl", "application/vnd.ms-pkistl" },
    { "ppt", "application/vnd.ms-powerpoint" },
    { "pot", "application/vnd.ms-powerpoint" },
    { "pps", "application/vnd.ms-powerpoint" },
    { "mpp", "application/vnd.ms-project" },
    { "wks", "application/vnd.ms-works" },
    { "wcm", "application/vnd.ms-works" },
    { "wdb", "application/vnd.ms-works" },
    { "wps", "application/vnd.ms-works" },
    { "hlp", "application/winhlp" },
    { "bcpio", "application/x-bcpio" },
    { "cdf", "application/x-cdf" },
    { "z", "application/x-compress" },
    { "tgz", "application/x-compressed" },
    { "cpio", "application/x-cpio" },
    { "csh", "application/x-csh" },
    { "dcr", "application/x-director" },
    { "dir", "application/x-director" },
    { "dxr", "application/x-director" },
    { "dvi", "application/x-dvi" },
    { "gtar", "application/x-gtar" },
    { "gz", "application/x-gzip" },
    { "hdf", "application/x-hdf" },
    { "ins", "application/x-internet-signup" },
    { "isp", "application/x-internet-signup" },
    { "iii", "application/x-iphone" },
    { "js", "application/x-javascript" },
    { "latex", "application/x-latex" },
    { "mdb", "application/x-msaccess" },
    { "crd", "application/x-mscardfile" },
    { "clp", "application/x-msclip" },
    { "dll", "application/octet-stream" },
    { "m13", "application/x-msmediaview" },
    { "m14", "application/x-msmediaview" },
    { "mvb", "application/x-msmediaview" },
    { "wmf", "application/x-msmetafile" },
    { "mny", "application/x-msmoney" },
    { "pub", "application/x-mspublisher" },
    { "scd", "application/x-msschedule" },
    { "trm", "application/x-msterminal" },
    { "wri", "application/x-mswrite" },
    { "cdf", "application/x-netcdf" },
    { "nc", "application/x-netcdf" },
    { "pma", "application/x-perfmon" },
    { "pmc", "application/x-perfmon" },
    { "pml", "application/x-perfmon" },
    { "pmr", "application/x-perfmon" },
    { "pmw", "application/x-perfmon" },
    { "p12", "application/x-pkcs12" },
    { "pfx", "application/x-pkcs12" },
    { "p7b", "application/x-pkcs7-certificates" },
    { "spc", "application/x-pkcs7-certificates" },
    { "p7r", "application/x-pkcs7-certreqresp" },
    { "p7c", "application/x-pkcs7-mime" },
    { "p7m", "application/x-pkcs7-mime" },
    { "p7s", "application/x-pkcs7-signature" },
    { "sh", "application/x-sh" },
    { "shar", "application/x-shar" },
    { "swf", "application/x-shockwave-flash" },
    { "sit", "application/x-stuffit" },
    { "sv4cpio", "application/x-sv4cpio" },
    { "sv4crc", "application/x-sv4crc" },
    { "tar", "application/x-tar" },
    { "tcl", "application/x-tcl" },
    { "tex", "application/x-tex" },
    { "texi", "application/x-texinfo" },
    { "texinfo", "application/x-texinfo" },
    { "roff", "application/x-troff" },
    { "t", "application/x-troff" },
    { "tr", "application/x-troff" },
    { "man", "application/x-troff-man" },
    { "me", "application/x-troff-me" },
    { "ms", "application/x-troff-ms" },
    { "ustar", "application/x-ustar" },
    { "src", "application/x-wais-source" },
    { "cer", "application/x-x509-ca-cert" },
    { "crt", "application/x-x509-ca-cert" },
    { "der", "application/x-x509-ca-cert" },
    { "pko", "application/ynd.ms-pkipko" },
    { "zip", "application/zip" },
    { "zip", "application/x-zip-compressed" },
    { "au", "audio/basic" },
    { "snd", "audio/basic" },
    { "mid", "audio/mid" },
    { "rmi", "audio/mid" },
    { "mp3", "audio/mpeg" },
    { "aif", "audio/x-aiff" },
    { "aifc", "audio/x-aiff" },
    { "aiff", "audio/x-aiff" },
    { "m3u", "audio/x-mpegurl" },
    { "ra", "audio/x-pn-realaudio" },
    { "ram", "audio/x-pn-realaudio" },
    { "wav", "audio/x-wav" },
    { "uls", "text/iuls" },
    { "bas", "text/plain" },
    { "pas", "text/plain" },
    { "c", "text/plain" },
    { "h", "text/plain" },
    { "rtx", "text/richtext" },
    { "sct", "text/scriptlet" },
    { "tsv", "text/tab-separated-values" },
    { "htt", "text/webviewhtml" },
    { "htc", "text/x-component" },
    { "etx", "text/x-setext" },
    { "vcf", "text/x-vcard" },
    { "mpg", "video/mpeg" },
    { "mp2", "video/mpeg" },
    { "mpa", "video/mpeg" },
    { "mpe", "video/mpeg" },
    { "mpeg", "video/mpeg" },
    { "mpv2", "video/mpeg" },
    { "mov", "video/quicktime" },
    { "qt", "video/quicktime" },
    { "lsf", "video/x-la-asf" },
    { "lsx", "video/x-la-asf" },
    { "asf", "video/x-ms-asf" },
    { "asr", "video/x-ms-asf" },
    { "asx", "video/x-ms-asf" },
    { "avi", "video/x-msvideo" },
    { "movie", "video/x-sgi-movie" },
    { "flr", "x-world/x-vrml" },
    { "vrml", "x-world/x-vrml" },
    { "wrl", "x-world/x-vrml" },
    { "wrz", "x-world/x-vrml" },
    { "xaf", "x-world/x-vrml" },
    { "xof", "x-world/x-vrml" },
    { "xps", "application/vnd.ms-xpsdocument" },
};
// Pins the row count, so adding or removing a row must update this number too.
static_assert(std::size(MimeTable) == 201);

} // namespace

// IsRegularFile follows links, so a link to a regular file locks its target, while a folder or a
// missing name fails before anything is opened.
THandle TqzFilesLocks::CreateFileLock(const QString& FileName)
{
    if (!IsRegularFile(FileName))
        return INVALID_HANDLE_VALUE;
    // Write access is needed to open the file at all, so a read-only file cannot be locked.
    // O_CLOEXEC keeps exec'd children from inheriting the descriptor, which would otherwise keep
    // the lock alive after ReleaseFileLock.
    const int fd = ::open(Encode(FileName).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    // If the lock cannot be taken, the descriptor is closed so a failed call leaks nothing.
    if (!OsLockOpenFile(fd, true)) {
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    // The descriptor itself is the handle; nothing else records the lock.
    return THandle(fd);
}

// A handle below zero or beyond the int range cannot be a descriptor from CreateFileLock and is
// refused without any close. Closing the descriptor is what drops its lock.
bool TqzFilesLocks::ReleaseFileLock(THandle Handle)
{
    // For example INVALID_HANDLE_VALUE, if negative, lands here and returns false.
    if (Handle < 0 || Handle > THandle(INT32_MAX))
        return false;
    return ::close(int(Handle)) == 0;
}

// Only a missing name counts as free; any failure to open counts as in use, whatever errno
// reports.
bool TqzFilesLocks::FileIsInUse(const QString& FileName)
{
    if (!Exists(FileName))
        return false;
    // Read and write access are both asked for, so a file the caller may only read is reported as
    // in use.
    const int fd = ::open(Encode(FileName).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    // The lock taken to test is released with the descriptor.
    const bool free = OsLockOpenFile(fd, true);
    ::close(fd);
    // Open-file-description locks conflict even between two descriptors of one process, so a file
    // locked here through CreateFileLock also reports in use.
    return !free;
}

// stat follows links, so the owner reported is the owner of the link's target.
bool TqzFilesLocks::GetFileOwner(const QString& FileName, QString& Domain, QString& Username)
{
    struct stat st { };
    if (FileName.isEmpty() || ::stat(Encode(FileName).constData(), &st) != 0)
        return false;
    // sysconf may return -1 when it has no limit; 16384 bytes are then used as the first buffer
    // size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry {};
    passwd* found = nullptr;
    // getpwuid_r reports ERANGE when the buffer is too small; the buffer doubles until the entry
    // fits.
    while (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    // found stays null when no account has the owner's uid, or on any error other than ERANGE.
    if (!found)
        return false;
    Username = Decode(found->pw_name);
    // Domain is always this machine's host name, not a property of the file.
    Domain = OsHostName();
    return true;
}

// Only the name after the last "/" counts, so a dot in a folder name is ignored: "/a.b/readme" has
// no extension.
QString TqzFilesLocks::GetMIMEType(const QString& FileName, const QString& Default)
{
    const QString name = NamePart(FileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The extension is lower-cased first, so "Photo.JPG" gives "jpg" and matches image/jpeg. A
    // name with no dot, or ending in a dot, gives an empty extension, which matches the first
    // table row and yields application/octet-stream.
    const QString ext = dot < 0 ? QString() : LowerCaseW(name.mid(dot + 1));
    // Rows are scanned in order, so for a repeated extension such as "msg" only its first row can
    // be returned.
    for (const TMimeRow& row : MimeTable)
        if (ext == QLatin1String(row.Extension))
            return QLatin1String(row.Type);
    // Reached only for a non-empty extension absent from the table; "x.abc" looks up the "Content
    // Type" value under ".abc".
    const QString value
        = TqzRegistry::GetValue(HKEY_CLASSES_ROOT, u'.' + ext, QStringLiteral("Content Type"), Default, false)
              .ToString();
    // An empty registry value falls back to Default as well.
    return value.isEmpty() ? Default : value;
}

// The type is lower-cased before comparing, so "Image/JPEG" matches rows listing image/jpeg.
QString TqzFilesLocks::GetExtensionFromMimeType(const QString& MimeType)
{
    const QString type = LowerCaseW(MimeType);
    // The first row with the type wins, so image/jpeg gives "jpg", not "jpe" or "jpeg".
    for (const TMimeRow& row : MimeTable)
        if (type == QLatin1String(row.Type)) {
            // application/octet-stream first matches the row with an empty extension; the scan
            // stops there and the registry is asked instead of returning an empty extension.
            if (*row.Extension)
                return QLatin1String(row.Extension);
            break;
        }
    // A type with no usable row is looked up as a value named by the lower-cased type; the result
    // may be empty.
    return TqzRegistry::GetValue(
        HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\tevra\\System\\ContentTypes"), type, QString(), false)
        .ToString();
}
