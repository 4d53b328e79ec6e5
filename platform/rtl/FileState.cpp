#include "platform/rtl/FileState.h"

#include <QFile>

#include <sys/stat.h>
#include <time.h>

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
