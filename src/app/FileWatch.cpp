#include "app/FileWatch.h"

#include "common/NativePath.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>

namespace tw {

FileWatch::FileWatch(QWidget* window) : QObject(window)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        if (!m_path.isEmpty())
            emit checkDue();
    });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { noticeSoon(); });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { noticeSoon(); });
    window->installEventFilter(this);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && !m_path.isEmpty())
                QMetaObject::invokeMethod(this, &FileWatch::checkDue, Qt::QueuedConnection);
        });
    }
}

bool FileWatch::eventFilter(QObject* watched, QEvent* event)
{
    // The user is back: what the watcher missed is seen now, not after the
    // settle time. Queued, so that no question opens inside the activation.
    if (event->type() == QEvent::WindowActivate && !m_path.isEmpty())
        QMetaObject::invokeMethod(this, &FileWatch::checkDue, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void FileWatch::noticeSoon()
{
    // Every notice starts the time again, so a burst of writes is one check;
    // only notices that never stop are cut short.
    if (!m_settle.isActive())
        m_sinceFirstNotice.start();
    if (m_sinceFirstNotice.elapsed() < kLongestWaitMilliseconds)
        m_settle.start();
}

void FileWatch::follow(const QString& path)
{
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_settle.stop();
    m_path = path;
    m_lastSeen = {};
    m_told = {};
    m_answered = {};
    m_toldMissing = false;
    m_watchedInode = 0;
    if (path.isEmpty())
        return;
    // The folder sees the file replaced, deleted and created again, which
    // the watch on the file itself (on its inode) does not survive. A name
    // of raw bytes cannot be handed to the watcher; the checks when the
    // window comes back and before a save still cover it.
    const QString folder = QFileInfo(path).absolutePath();
    if (!pathHasRawBytes(folder))
        m_watcher.addPath(folder);
    watchAgain(statStamp(path));
}

void FileWatch::watchAgain(const FileStamp& now)
{
    if (!now.exists() || pathHasRawBytes(m_path))
        return;
    // A file renamed over ours is another inode: the old watch sees nothing of it.
    if (m_watcher.files().contains(m_path) && now.inode == m_watchedInode)
        return;
    m_watcher.removePath(m_path);
    if (m_watcher.addPath(m_path))
        m_watchedInode = now.inode;
}

DiskChange FileWatch::compareForNotice(const FileStamp& known)
{
    // A document that never had its file (a name given on the command line)
    // has nothing to reload; the save asks if a file appeared meanwhile.
    if (!known.exists())
        return DiskChange::None;
    const DiskChange change = compare(known, m_told);
    if (change == DiskChange::Missing && m_toldMissing)
        return DiskChange::None;
    return change;
}

DiskChange FileWatch::compareBeforeSave(const FileStamp& known)
{
    return compare(known, m_answered);
}

DiskChange FileWatch::compare(const FileStamp& known, const FileStamp& quiet)
{
    const FileStamp now = statStamp(m_path);
    if (!now.exists()) {
        m_lastSeen = {};
        return known.exists() ? DiskChange::Missing : DiskChange::None;
    }
    m_toldMissing = false;
    watchAgain(now);
    if (now.sameMetadata(known) || (quiet.exists() && now.sameMetadata(quiet)))
        return DiskChange::None;
    const FileStamp read = readStamp(m_path);
    if (!read.exists()) {
        // Gone between the two looks, or no longer readable.
        if (!statStamp(m_path).exists())
            return DiskChange::Missing;
        m_lastSeen = now;
        return DiskChange::Changed;
    }
    m_lastSeen = read;
    auto sameBytes = [&read](const FileStamp& s) {
        return s.exists() && s.hash != 0 && s.size == read.size && s.hash == read.hash;
    };
    // A touch, or a copy of the same bytes: remembered, so that the next
    // look needs no reading.
    if (sameBytes(known)) {
        m_told = read;
        m_answered = read;
        return DiskChange::None;
    }
    if (sameBytes(m_answered)) {
        m_answered = read;
        m_told = read;
        return DiskChange::None;
    }
    if (&quiet == &m_told && sameBytes(m_told)) {
        m_told = read;
        return DiskChange::None;
    }
    return DiskChange::Changed;
}

void FileWatch::markTold()
{
    if (m_lastSeen.exists())
        m_told = m_lastSeen;
    else
        m_toldMissing = true;
}

void FileWatch::markAnswered()
{
    // The answer stands for the file as it is once the question closes: a
    // program still writing while it was open brings no second question.
    if (const FileStamp now = readStamp(m_path); now.exists())
        m_lastSeen = now;
    markTold();
    if (m_lastSeen.exists())
        m_answered = m_lastSeen;
}

} // namespace tw
