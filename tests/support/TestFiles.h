#pragma once

// Small file helpers shared by the tests, and a readable printer for bytes.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <sys/resource.h>

// Shows bytes the way they would be typed in a literal, so a failing
// comparison of file contents reads as the file.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    static const char digits[] = "0123456789ABCDEF";
    *os << '"';
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\r')
            *os << "\\r";
        else if (b == '\n')
            *os << "\\n";
        else if (b == '"' || b == '\\')
            *os << '\\' << c;
        else if (b >= 0x20 && b < 0x7F)
            *os << c;
        else
            *os << "\\x" << digits[b >> 4] << digits[b & 15];
    }
    *os << '"';
}

namespace tw::test {

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// While it lives, files this process writes may not grow past `bytes`: a
// write beyond fails part way, as it would on a full disk (and as root too).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit small = m_saved;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
};

} // namespace tw::test
