#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A real file system small enough to fill: a tmpfs of a few pages mounted on
// a temporary folder, unmounted again when the object goes. Mounting needs
// root (CI runs as root); elsewhere `mounted` is false and `whyNot` says why,
// for QSKIP.
class SmallDisk
{
public:
    explicit SmallDisk(const QString& size = QStringLiteral("256k"))
    {
        const QByteArray options = "size=" + size.toLatin1() + ",mode=0755";
        if (!m_dir.isValid()) {
            whyNot = QStringLiteral("no temporary folder");
        } else if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                           MS_NOSUID | MS_NODEV | MS_NOEXEC, options.constData()) != 0) {
            whyNot = QStringLiteral("a small file system cannot be mounted here (%1)")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
        } else {
            mounted = true;
        }
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Takes every free block with one file, so that the next write that
    // needs a block fails with "No space left on device".
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(filePath(Filler)).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, '\0');
        ssize_t n = 0;
        while ((n = ::write(fd, block.constData(), size_t(block.size()))) > 0) {
        }
        // The last page may take a few bytes more.
        while (::write(fd, block.constData(), 1) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
    // Gives the space back.
    void free() { QFile::remove(filePath(Filler)); }

    // The files in the folder, the filler left out.
    QStringList files() const
    {
        QStringList names = QDir(path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll(Filler);
        return names;
    }

    bool mounted = false;
    QString whyNot;

private:
    static inline const QString Filler = QStringLiteral("filler");
    QTemporaryDir m_dir;
};
