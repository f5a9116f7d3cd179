#include "BenchText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <malloc.h>
#include <random>

namespace tw::bench {

namespace {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes.
qint64 statusBytes(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

} // namespace

PeakMemory::PeakMemory()
{
    // Memory freed earlier but kept by the allocator would otherwise be
    // counted as held before, hiding what the work takes afresh.
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5"); // resets the peak to the resident size
    m_resident = statusBytes("VmRSS:");
}

qint64 PeakMemory::bytes() const
{
    return std::max<qint64>(statusBytes("VmHWM:") - m_resident, 0);
}

QString largeHtmlFile()
{
    static const QString path = [] {
        QString p = QDir::temp().filePath(QStringLiteral("tagwright-bench-100mb.html"));
        const qint64 target = qint64(100) * 1000 * 1000;
        // Whole lines only, so the file ends a little short of the target.
        if (QFileInfo(p).size() > target - (2 << 20))
            return p;
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(p));
        // Written in pieces so that making it costs no memory of note.
        std::mt19937 rng(1);
        QByteArray chunk;
        qint64 written = 0;
        long line = 0;
        while (written < target) {
            chunk.clear();
            while (chunk.size() < (1 << 20)) {
                switch (line++ % 4) {
                case 0:
                    chunk +=
                        "<tr><td class=\"c" + QByteArray::number(int(rng() % 10)) + "\">" + kJapanese + "</td>\r\n";
                    break;
                case 1:
                    chunk += "\t<td>" + kKana + " " + QByteArray::number(int(rng() % 100000)) + kHyo + "</td></tr>\r\n";
                    break;
                case 2:
                    chunk += "<p>" + kJapanese + kJapanese + kJapanese + kJapanese + kJapanese + " <a href=\"page"
                        + QByteArray::number(int(rng() % 1000)) + ".html\">" + kJapanese + "</a></p>\r\n";
                    break;
                default:
                    chunk +=
                        "<br><span class=\"note\">" + kKana + QByteArray::number(int(rng() % 1000)) + "</span>\r\n";
                    break;
                }
            }
            qint64 n = std::min<qint64>(chunk.size(), target - written);
            if (n < chunk.size())
                n = chunk.lastIndexOf('\n', n - 1) + 1;
            if (n <= 0)
                break;
            f.write(chunk.constData(), n);
            written += n;
            if (n < chunk.size())
                break;
        }
        return p;
    }();
    return path;
}

QByteArray converted(const QByteArray& shiftJis, Encoding encoding)
{
    if (encoding == Encoding::ShiftJis)
        return shiftJis;
    return fromUnicode(encoding, toUnicode(Encoding::ShiftJis, shiftJis));
}

QString largeHtmlFile(Encoding encoding)
{
    if (encoding == Encoding::ShiftJis)
        return largeHtmlFile();
    const QString source = largeHtmlFile();
    const QString p = QDir::temp().filePath(
        QStringLiteral("tagwright-bench-100mb-%1.html").arg(encodingName(encoding).toLower().replace(u'_', u'-')));
    const QFileInfo made(p);
    if (made.exists() && made.size() > 0 && made.lastModified() >= QFileInfo(source).lastModified())
        return p;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(source));
    // Written under another name first, so a run stopped halfway leaves no
    // short page behind to be taken for a whole one.
    const QString part = p + QStringLiteral(".part");
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(part));
    // Converted a megabyte of whole lines at a time, so the conversion's
    // UTF-16 copy stays small.
    QByteArray rest;
    while (!in.atEnd() || !rest.isEmpty()) {
        rest += in.read(1 << 20);
        const qsizetype end = in.atEnd() ? rest.size() : rest.lastIndexOf('\n') + 1;
        if (end <= 0)
            continue;
        if (out.write(converted(rest.first(end), encoding)) < 0)
            qFatal("cannot write %s", qPrintable(part));
        rest.remove(0, end);
    }
    out.close();
    QFile::remove(p);
    if (!QFile::rename(part, p))
        qFatal("cannot rename %s", qPrintable(part));
    return p;
}

QString largeHtmlFileLf(Encoding encoding)
{
    const QString source = largeHtmlFile(encoding);
    QString p = source;
    p.replace(QStringLiteral(".html"), QStringLiteral("-lf.html"));
    const QFileInfo made(p);
    if (made.exists() && made.size() > 0 && made.lastModified() >= QFileInfo(source).lastModified())
        return p;
    QFile in(source);
    const QString part = p + QStringLiteral(".part");
    QFile out(part);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot make %s", qPrintable(p));
    QByteArray rest;
    while (!in.atEnd() || !rest.isEmpty()) {
        QByteArray chunk = rest + in.read(1 << 20);
        rest.clear();
        // A CR cut from its LF waits for the next chunk: the page has LF only.
        if (chunk.endsWith('\r') && !in.atEnd()) {
            rest = "\r";
            chunk.chop(1);
        }
        chunk.replace("\r\n", "\n");
        if (out.write(chunk) < 0)
            qFatal("cannot write %s", qPrintable(part));
    }
    out.close();
    QFile::remove(p);
    if (!QFile::rename(part, p))
        qFatal("cannot rename %s", qPrintable(part));
    return p;
}

QByteArray largeHtmlPage(Encoding encoding)
{
    QFile f(largeHtmlFile(encoding));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(f.fileName()));
    QByteArray page;
    page.reserve(f.size() + 4096);
    page.resize(f.size());
    if (f.read(page.data(), page.size()) != page.size())
        qFatal("cannot read %s", qPrintable(f.fileName()));
    return page;
}

} // namespace tw::bench
