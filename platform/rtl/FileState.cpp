#include "platform/rtl/FileState.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

std::int64_t Nanoseconds(const timespec& Time)
{
    return std::int64_t(Time.tv_sec) * 1000000000 + Time.tv_nsec;
}

} // namespace

TFileState GetFileState(const QString& FileName)
{
    struct stat st { };
    if (FileName.isEmpty() || ::stat(QFile::encodeName(FileName).constData(), &st) != 0)
        return {};
    return { true, std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size),
        Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim) };
}

std::int64_t FileClockNowNs()
{
    timespec now { };
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

int OpenRegularFile(const QString& FileName, struct stat& State)
{
    if (FileName.isEmpty() || FileName.contains(QChar(0))) {
        errno = EINVAL;
        return -1;
    }
    const QByteArray name = QFile::encodeName(FileName);
    int fd;
    while ((fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) < 0
        && errno == EINTR) { }
    if (fd < 0)
        return -1;
    int error = 0;
    if (::fstat(fd, &State) != 0)
        error = errno;
    else if (!S_ISREG(State.st_mode))
        error = S_ISDIR(State.st_mode) ? EISDIR : ENODEV;
    else if (::fcntl(fd, F_SETFL, 0) != 0) // reads of the file wait as usual
        error = errno;
    if (error == 0)
        return fd;
    ::close(fd);
    errno = error;
    return -1;
}

void TFileDescriptor::Reset(int Fd)
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = Fd;
}
