#pragma once

// Watches the open document's file for changes made by other programs (a
// `git checkout`, an upload tool, a second editor) and tells, once the
// notices have settled, whether the file still holds what the program last
// read or wrote.
//
// The system's notices are only hints: an editor writing in pieces sends
// several, a program replacing the file atomically (write a temporary file,
// rename it over) drops the file from the watch, and network file systems
// send none. So every notice only starts a short settle time, after which
// checkDue() is said once; the owner then asks compare...() what the file is
// now. The file is watched together with its folder, so that a replaced or
// re-created file is noticed and watched again; and a check is also due
// whenever the window comes back to the front, for the notices never sent.
//
// Comparing costs a stat() while size, time and identity are the ones the
// document's stamp holds; only when they differ are the bytes read and
// hashed, so a touch (new time, same bytes) is no change. A state of the
// file the user has been told of is remembered, so that one change leads to
// one question, not one per notice.

#include "common/FileStamp.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

namespace tw {

enum class DiskChange {
    None,    // the file holds what was read or written, or the change was dealt with
    Changed, // another program changed (or created) it
    Missing, // it was there and is gone (deleted or renamed away)
};

class FileWatch : public QObject {
    Q_OBJECT

public:
    // Long enough for a program writing in pieces to finish.
    static constexpr int kSettleMilliseconds = 300;
    // Notices that never stop (a log written beside the page) put the check
    // off no longer than this.
    static constexpr int kLongestWaitMilliseconds = 2000;

    // A check is also due each time `window` is activated.
    explicit FileWatch(QWidget* window);

    // Watches `path` (empty: nothing, a document without a file) and forgets
    // every change told of before: called after each load and save.
    void follow(const QString& path);
    QString path() const { return m_path; }

    // What the file is now against `known` (the document's stamp), for a
    // notice: a state already told of or answered is no change, nor is a
    // file that was never there (known does not exist). Watches the file
    // again when it came back or was replaced.
    DiskChange compareForNotice(const FileStamp& known);
    // The same before a save: only a change the user answered for (kept the
    // text over it) or a touch is no change; a file there where the document
    // had none is one.
    DiskChange compareBeforeSave(const FileStamp& known);
    // The change compare...() last found has been told of: notices about it
    // stay quiet, a save still asks.
    void markTold();
    // The user chose the text over the file as it is now (a question about
    // it just closed): neither notices nor saves ask about that state.
    void markAnswered();

    // Starts the settle time again, as a notice does.
    void noticeSoon();

signals:
    // The notices have settled, or the window came back: time to compare.
    void checkDue();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DiskChange compare(const FileStamp& known, const FileStamp& quiet);
    void watchAgain(const FileStamp& now);

    QString m_path;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QElapsedTimer m_sinceFirstNotice; // of the notices the settle time waits for
    quint64 m_watchedInode = 0;
    FileStamp m_lastSeen; // what the last compare found
    FileStamp m_told;     // notices about this state stay quiet
    FileStamp m_answered; // saves do not ask about this state
    bool m_toldMissing = false;
};

} // namespace tw
