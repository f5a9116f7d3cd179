// The document's file changed behind the program's back (a `git checkout`,
// an upload tool, a second editor): an unmodified text follows the file, a
// modified one asks, a vanished file is said so, and no save writes over
// another program's change without asking.

#include "app/FileWatch.h"
#include "app/MainWindow.h"
#include "app/StatusBar.h"
#include "editor/Editor.h"

#include <QApplication>
#include <QScopedValueRollback>

#include <algorithm>

namespace tw {

void MainWindow::setUpFileWatch()
{
    m_fileWatch = new FileWatch(this);
    connect(m_fileWatch, &FileWatch::checkDue, this, &MainWindow::checkDocumentFile);
    followDocumentFile(m_fileName == kNewFileName ? QString() : m_fileName);
}

void MainWindow::followDocumentFile(const QString& path)
{
    if (m_fileWatch)
        m_fileWatch->follow(path);
}

void MainWindow::checkDocumentFile()
{
    // One question at a time, never on top of another window's question, and
    // not while pages are laid out from the text: the check waits for them.
    if (m_askingAboutFile || m_makingPages || QApplication::activeModalWidget()) {
        m_fileWatch->noticeSoon();
        return;
    }
    const QScopedValueRollback asking(m_askingAboutFile, true);
    switch (m_fileWatch->compareForNotice(m_editor->model().document().fileStamp())) {
    case DiskChange::None: return;
    case DiskChange::Missing:
        m_fileWatch->markTold();
        // The text now exists nowhere else: closing must ask to save it.
        m_editor->setModified(true);
        m_ui->message(this,
                      QStringLiteral("%1 は他のプログラムで削除されたか、名前を変えられました。\n"
                                     "編集中の内容はそのまま残しています。保存するとファイルを作り直します。")
                          .arg(m_fileName),
                      MsgKind::Warning, MsgButtons::Ok, MsgAnswer::Ok, MsgAnswer::Ok);
        return;
    case DiskChange::Changed: break;
    }
    if (!m_editor->modified()) {
        if (reloadDocumentFile())
            showNote(QStringLiteral("他のプログラムで変更されたため読み込み直しました"));
        return;
    }
    const MsgAnswer answer =
        m_ui->message(this,
                      QStringLiteral("%1 は他のプログラムで変更されました。\n\n"
                                     "「はい」: 編集中の変更を破棄して読み込み直します。\n"
                                     "「いいえ」: 編集中の内容を残します。保存するとファイルを上書きします。")
                          .arg(m_fileName),
                      MsgKind::Warning, MsgButtons::YesNo, MsgAnswer::No, MsgAnswer::No);
    if (answer == MsgAnswer::Yes)
        reloadDocumentFile();
    else
        m_fileWatch->markAnswered();
}

bool MainWindow::reloadDocumentFile()
{
    EditorModel& model = m_editor->model();
    TextDocument& document = model.document();
    const EncodingFindings before = document.findings();
    const bool wasReadOnly = m_editor->readOnly();
    const bool hadAgreed = !before.roundTripExact && !document.awaitsAgreement();
    std::optional<FileEncoding> forced;
    if (before.forced)
        forced = before.detected.encoding;
    const LineOffset caret = model.lineOffsetOf(model.caretPosition());
    const int top = m_editor->topRow();
    try {
        m_editor->lines().loadFromFile(m_fileName, forced);
    } catch (const FileError& e) {
        m_ui->error(this, e.message());
        m_fileWatch->markTold();
        return false;
    }
    m_editor->setModified(false);
    // The user's answer to the conversion question stands for a file that
    // would change the same way; anything else is asked as a load asks.
    if (document.awaitsAgreement() && document.findings().changeSummary == before.changeSummary
        && (hadAgreed || wasReadOnly)) {
        if (hadAgreed)
            document.agreeToChanges();
        setDocumentReadOnly(!hadAgreed);
    } else {
        askAgreementAfterLoad();
    }
    const LineIndex line = std::min(caret.line, document.lineCount() - 1);
    m_editor->setSelStart(document.lineStart(line) + std::min(caret.offset, document.lineLength(line)));
    m_editor->setTopRow(top);
    followDocumentFile(m_fileName);
    startJournal(m_fileName);
    return true;
}

bool MainWindow::mayOverwriteDocumentFile()
{
    // A vanished file is simply written again.
    if (m_fileWatch->compareBeforeSave(m_editor->model().document().fileStamp()) != DiskChange::Changed)
        return true;
    const MsgAnswer answer = m_ui->message(
        this,
        QStringLiteral("%1 は読み込んだ後に他のプログラムで変更されています。上書き保存しますか？").arg(m_fileName),
        MsgKind::Warning, MsgButtons::YesNo, MsgAnswer::No, MsgAnswer::No);
    if (answer == MsgAnswer::Yes)
        return true;
    // Told now; the watch need not tell again, but the next save asks again.
    m_fileWatch->markTold();
    return false;
}

} // namespace tw
