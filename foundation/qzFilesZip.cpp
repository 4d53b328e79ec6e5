#include "qzFilesZip.h"

#include "foundation/qzFiles.h"
#include "foundation/qzFilesNative.h"
#include "platform/zip/AbZipKit.h"

#include <cstdlib>
#include <sys/stat.h>

using namespace qzFilesNative;

namespace {

// Each call has its own kit, as the file tools keep no state.
void OpenKit(TAbZipKit& Kit, const QString& ZipFile, bool Create)
{
    Kit.Open(ZipFile, Create);
}

// A folder's path as the start of the paths below it.
QString FolderName(const QString& Path)
{
    return Path.isEmpty() || Path.endsWith(u'/') ? Path : Path + u'/';
}

// The real path of a folder as the file system names it, ending in "/", so that a folder reached
// through a link counts as where it lies; empty when it cannot be resolved. Bytes, since a name that is
// not UTF-8 would decode to the name of another folder.
QByteArray RealFolder(const QString& Folder)
{
    char* real = ::realpath(Encode(Folder).constData(), nullptr);
    if (!real)
        return QByteArray();
    QByteArray result(real);
    std::free(real);
    if (!result.endsWith('/'))
        result += '/';
    return result;
}

// Whether a folder on the way from Root down to Folder is a symbolic link.
bool LeavesThroughLink(const QString& Root, const QString& Folder)
{
    for (qsizetype p = Folder.indexOf(u'/', Root.size()); p >= 0; p = Folder.indexOf(u'/', p + 1)) {
        struct stat st { };
        if (::lstat(Encode(Folder.left(p)).constData(), &st) != 0)
            return false; // nothing deeper exists yet
        if (S_ISLNK(st.st_mode))
            return true;
    }
    return false;
}

} // namespace

bool TqzFilesZip::AddFileToZip(const QString& InFile, const QString& ZipFile, const QByteArray& Data)
{
    if (!IsRegularFile(InFile) && Data.isEmpty())
        throw Exception(QStringLiteral("file ") + InFile + QStringLiteral(" not found!"));
    TAbZipKit kit;
    OpenKit(kit, ZipFile, true);
    if (!Data.isEmpty())
        kit.AddFromBuffer(NamePart(InFile), Data);
    else
        kit.AddFile(InFile, NamePart(InFile));
    kit.Save();
    return true;
}

bool TqzFilesZip::AddFilesToZip(const TStrings& InFiles, const QString& ZipFile)
{
    TAbZipKit kit;
    OpenKit(kit, ZipFile, true);
    for (int i = 0, n = InFiles.Count(); i < n; ++i)
        kit.AddFile(InFiles.Get(i), NamePart(InFiles.Get(i)));
    kit.Save();
    return true;
}

bool TqzFilesZip::GetFileFromZip(const QString& Outfile, const QString& ZipFile)
{
    TAbZipKit kit;
    OpenKit(kit, ZipFile, false);
    kit.CheckEntryNames();
    kit.CheckEntrySizes();
    if (kit.Count() == 0)
        return false;
    kit.ExtractToFile(0, Outfile);
    return true;
}

bool TqzFilesZip::GetFilesFromZip(const QString& ZipFile, const QString& TargetPath, TStrings& ContentFiles)
{
    const QString root = TqzFiles::CheckPathExt(TargetPath);
    TqzFiles::CreatePath(root, true);
    TAbZipKit kit;
    OpenKit(kit, ZipFile, false);
    kit.CheckEntryNames(true);
    kit.CheckEntrySizes();
    const QByteArray realRoot = RealFolder(root);
    if (realRoot.isEmpty())
        throw EAbZipError(QStringLiteral("target folder ") + root + QStringLiteral(" cannot be created"));
    // The folders below the target are looked at as the file system names them, whatever the spelling
    // of the target; the names listed begin with the target as the caller spelled it.
    // The current folder has no parts left: "./" keeps the paths below it relative to it.
    QString clean = FolderName(WithoutDotParts(root));
    if (clean.isEmpty())
        clean = QStringLiteral("./");

    // Entries are unpacked one after the other, each to its name or, when an earlier entry or an
    // existing file or folder holds that name, to the next free one, so that entries of one name all
    // stay.
    TqzFreeFileNames freeNames;
    for (int i = 0, n = kit.Count(); i < n; ++i) {
        const QString name = kit.EntryName(i).replace(u'\\', u'/');
        const bool folder = name.endsWith(u'/');
        const QString part = folder ? FolderName(WithoutDotParts(name)) : freeNames.Next(root, name);
        const QString path = clean + part;
        // A folder below the target that is a link to elsewhere must not receive entries, nor get
        // folders created through it.
        if (LeavesThroughLink(clean, FolderPart(path)))
            throw EAbZipError(QStringLiteral("zip entry name not allowed: ") + kit.EntryName(i));
        TqzFiles::CreatePath(path, true);
        const QByteArray real = RealFolder(FolderPart(path));
        if (real.isEmpty() || !real.startsWith(realRoot))
            throw EAbZipError(QStringLiteral("zip entry name not allowed: ") + kit.EntryName(i));
        if (folder)
            continue;
        kit.ExtractToFile(i, path);
        ContentFiles.Add(root + part);
    }
    kit.Discard();
    return true;
}

bool TqzFilesZip::GetFilesFromZip(
    const QString& ZipFile, const QString& TargetPath, std::unique_ptr<TStrings>& ContentFiles)
{
    if (!ContentFiles)
        ContentFiles = std::make_unique<TStringList>();
    return GetFilesFromZip(ZipFile, TargetPath, *ContentFiles);
}
