#include "services/UserFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("UserFile", text);
}

enum class Kind { Regular, Folder, Pipe, Socket, Device, Other };

QString notAFile(Kind kind, const QString &shown)
{
    switch (kind) {
    case Kind::Folder:
        return tr("%1 is a folder, not a file.").arg(shown);
    case Kind::Pipe:
        return tr("%1 is a named pipe, not a file.").arg(shown);
    case Kind::Socket:
        return tr("%1 is a socket, not a file.").arg(shown);
    case Kind::Device:
        return tr("%1 is a device, not a file.").arg(shown);
    case Kind::Other:
    case Kind::Regular:
        break;
    }
    return tr("%1 is not a regular file.").arg(shown);
}

#ifdef Q_OS_WIN
// Opening a pipe, a console or a device on Windows does not wait for a
// writer; what was opened is told by its handle.
Kind kindOfHandle(int fd)
{
    switch (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd)))) {
    case FILE_TYPE_DISK:
        return Kind::Regular;
    case FILE_TYPE_PIPE:
        return Kind::Pipe;
    case FILE_TYPE_CHAR:
        return Kind::Device;
    default:
        return Kind::Other;
    }
}

int openForReading(const QString &path)
{
    return _wopen(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                  _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
#else
Kind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return Kind::Regular;
    if (S_ISDIR(mode))
        return Kind::Folder;
    if (S_ISFIFO(mode))
        return Kind::Pipe;
    if (S_ISSOCK(mode))
        return Kind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Kind::Device;
    return Kind::Other;
}

Kind kindOfHandle(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0)
        return Kind::Other;
    return kindOfMode(status.st_mode);
}

// O_NONBLOCK: a pipe put in the file's place after the check above is
// opened at once instead of waiting for a writer; it changes nothing for a
// regular file.
int openForReading(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
#endif

// What the path names, before anything is opened; Regular when that cannot
// be told here (the open that follows then says why).
Kind kindOfPath(const QString &path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (info.isDir())
        return Kind::Folder;
    if (info.exists() && !info.isFile())
        return Kind::Other;
    return Kind::Regular;
#else
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return Kind::Regular;
    return kindOfMode(status.st_mode);
#endif
}

} // namespace

QString UserFile::sizeText(qint64 bytes, qint64 limit)
{
    const QLocale locale;
    const QString rounded = locale.formattedDataSize(bytes, 1);
    if (bytes > limit && rounded == locale.formattedDataSize(limit, 1))
        return tr("%1 bytes").arg(locale.toString(bytes));
    return rounded;
}

UserFile::Contents UserFile::read(const QString &path, qint64 maxBytes)
{
    Contents contents;
    const QString shown = QDir::toNativeSeparators(path);
    const Kind named = kindOfPath(path);
    if (named != Kind::Regular) {
        contents.error = notAFile(named, shown);
        return contents;
    }
    errno = 0;
    const int fd = openForReading(path);
    if (fd < 0) {
        contents.error = tr("cannot open %1: %2.").arg(shown, qt_error_string(errno));
        return contents;
    }
    const Kind opened = kindOfHandle(fd);
    if (opened != Kind::Regular) {
#ifdef Q_OS_WIN
        _close(fd);
#else
        ::close(fd);
#endif
        contents.error = notAFile(opened, shown);
        return contents;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        contents.error = tr("cannot open %1: %2.").arg(shown, file.errorString());
        return contents;
    }
    const QString limit = QLocale().formattedDataSize(maxBytes, 0);
    if (file.size() > maxBytes) {
        contents.error =
            tr("%1 is %2, larger than the %3 a file may have here.").arg(shown, sizeText(file.size(), maxBytes), limit);
        return contents;
    }
    // A file that grows while it is read is cut off at the limit all the
    // same.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        contents.error = tr("cannot read %1: %2.").arg(shown, file.errorString());
        return contents;
    }
    if (bytes.size() > maxBytes) {
        contents.error = tr("%1 is larger than the %2 a file may have here.").arg(shown, limit);
        return contents;
    }
    contents.bytes = bytes;
    return contents;
}
