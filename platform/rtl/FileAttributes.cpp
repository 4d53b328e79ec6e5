/*
 * Maps POSIX stat modes to the faDirectory, faArchive, faReadOnly and faHidden bits, and sets the
 * read-only state back through chmod.
 */
#include "platform/rtl/FileAttributes.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

int FileAttributesOf(unsigned Mode, const QString& Name)
{
    int attr = 0;
    if (S_ISDIR(Mode))
        attr |= faDirectory;
    else
        attr |= faArchive;
    if (!(Mode & S_IWUSR))
        attr |= faReadOnly;
    const QString name = Name.mid(Name.lastIndexOf(u'/') + 1);
    // Hidden means the base name starts with a dot, except "." and "..".
    if (name.startsWith(u'.') && name != QLatin1String(".") && name != QLatin1String(".."))
        attr |= faHidden;
    return attr;
}

int FileGetAttr(const QString& FileName)
{
    struct stat st { };
    if (FileName.isEmpty() || ::stat(QFile::encodeName(FileName).constData(), &st) != 0)
        return -1;
    QString name = FileName;
    // Trailing slashes are removed so "dir/.cache/" counts as hidden; a lone "/" is kept.
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    return FileAttributesOf(st.st_mode, name);
}

int FileSetAttr(const QString& FileName, int Attr)
{
    const QByteArray path = QFile::encodeName(FileName);
    struct stat st { };
    if (FileName.isEmpty() || ::stat(path.constData(), &st) != 0)
        return errno ? errno : ENOENT;
    mode_t mode = st.st_mode & 07777;
    // Read-only clears every write bit, while clearing it adds only the owner's; chmod is skipped
    // when nothing changes.
    if (Attr & faReadOnly)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    if (mode == (st.st_mode & 07777))
        return 0;
    return ::chmod(path.constData(), mode) == 0 ? 0 : errno;
}
