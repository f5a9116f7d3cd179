#pragma once

// Named pipes, links to devices and a memory limit, for the tests of what the
// program refuses to load.

#include "common/NativePath.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::test {

inline void makeFifo(const QString& path)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0) << path.toStdString();
}

// While it lives, a reader that blocks in open() on the FIFO is let go after
// a grace period: a writer opens the FIFO and closes it at once, so the
// reader sees an empty file. A test then fails on what the load did (and on
// rescued()) instead of hanging.
class FifoRescue {
public:
    explicit FifoRescue(const QString& fifo) : m_path(QFile::encodeName(fifo)), m_thread([this] { run(); }) {}
    ~FifoRescue()
    {
        m_stop = true;
        m_thread.join();
    }
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

    // Whether some reader was waiting in open() and had to be let go.
    bool rescued() const { return m_rescued; }

private:
    void run()
    {
        using namespace std::chrono;
        const auto start = steady_clock::now();
        while (!m_stop) {
            std::this_thread::sleep_for(milliseconds(20));
            if (steady_clock::now() - start < seconds(1))
                continue;
            // Without a reader this fails (ENXIO) and never blocks.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_rescued = true;
                ::close(fd);
            }
        }
    }

    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_rescued{false};
    std::thread m_thread;
};

// While it lives, this process can map only `headroom` bytes more: a load
// that tries to take more memory fails at once (std::bad_alloc) instead of
// filling the machine's memory.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t headroom)
    {
        getrlimit(RLIMIT_AS, &m_saved);
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        rlimit lower = m_saved;
        lower.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + headroom;
        setrlimit(RLIMIT_AS, &lower);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit m_saved{};
};

// A file created under the exact bytes of its name (one that need not be
// valid UTF-8) in `folder`, and removed again: QTemporaryDir cannot remove
// a name that Qt decodes lossily.
class FileByBytes {
public:
    FileByBytes(const QString& folder, const QByteArray& name, const QByteArray& bytes)
        : m_native(QFile::encodeName(folder) + '/' + name)
    {
        const int fd = ::open(m_native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << m_native.constData();
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
            ::close(fd);
        }
    }
    ~FileByBytes() { ::unlink(m_native.constData()); }
    FileByBytes(const FileByBytes&) = delete;
    FileByBytes& operator=(const FileByBytes&) = delete;

    const QByteArray& native() const { return m_native; }
    QString path() const { return pathFromNative(m_native); }
    QByteArray contents() const
    {
        QByteArray bytes;
        const int fd = ::open(m_native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return "<unreadable>";
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, n);
        ::close(fd);
        return bytes;
    }

private:
    QByteArray m_native;
};

// A file of `size` bytes that takes no room on the disk.
inline void makeSparseFile(const QString& path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_TRUE(f.resize(size));
}

} // namespace tw::test
