#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A named pipe at `path`, watched from another thread: whenever something has
// it open to read, the watch opens it to write and closes it again. A reader
// stuck in open() waiting for a writer is let go (it then reads nothing), so
// a test of code that must never open the pipe fails instead of hanging, and
// openedToRead() tells that the code opened it.
class WatchedPipe
{
public:
    explicit WatchedPipe(const QString& path) : m_path(QFile::encodeName(path))
    {
        made = ::mkfifo(m_path.constData(), 0600) == 0;
        m_watch = std::thread([this] {
            while (!m_stop) {
                // Without a reader this open fails at once (ENXIO).
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    // Only the pipe counts: code may replace it with a file of its own.
                    struct stat opened
                    {
                    };
                    if (::fstat(fd, &opened) == 0 && S_ISFIFO(opened.st_mode))
                        m_opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~WatchedPipe()
    {
        m_stop = true;
        m_watch.join();
    }
    WatchedPipe(const WatchedPipe&) = delete;
    WatchedPipe& operator=(const WatchedPipe&) = delete;

    bool openedToRead() const { return m_opened; }

    bool made = false;

private:
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::thread m_watch;
};
