// The main window's edit journal: every edit of the document reaches the disk
// within a second, so that a crash, a power cut or a killed session loses at
// most that second; at the next start the documents left behind are offered
// back.

#include "app/MainWindow.h"

#include "common/FileErrors.h"
#include "editor/EditJournal.h"
#include "editor/Editor.h"

#include <QFileInfo>

#include <algorithm>

namespace tw {

namespace {

const QString kUnnamed = QStringLiteral("無題");

// Nothing the user could want back: a document that crashed before its first
// edit (a named one's file is all of it; an unnamed one was empty).
bool holdsNothing(const JournalSummary& journal)
{
    return !journal.damaged && journal.droppedTailBytes == 0 && journal.changeBytes == 0 && journal.snapshotBytes == 0;
}

QString offerName(const JournalSummary& journal)
{
    return journal.documentPath.isEmpty() ? kUnnamed : QFileInfo(journal.documentPath).fileName();
}

QString offerNote(const JournalSummary& journal)
{
    if (journal.damaged)
        return QStringLiteral("記録が壊れています。読める所まで復元します");
    if (journal.droppedTailBytes > 0)
        return QStringLiteral("末尾 %1 バイトは途中で切れています").arg(journal.droppedTailBytes);
    return {};
}

} // namespace

void MainWindow::startJournal(const QString& path)
{
    discardJournal();
    if (m_journalFolder.isEmpty())
        return;
    TextDocument& document = m_editor->model().document();
    const QString file = path == kNewFileName ? QString() : QFileInfo(path).absoluteFilePath();
    try {
        m_journal = std::make_unique<EditJournal>(m_journalFolder, document, journalIdentity(document, file));
    } catch (const FileError& e) {
        // Editing goes on without the journal; the user learns why.
        showNote(QStringLiteral("復元用の記録を作れません: %1").arg(e.message()));
    }
}

void MainWindow::discardJournal()
{
    if (m_journal) {
        m_journal->discard();
        m_journal.reset();
    }
}

void MainWindow::flushJournal()
{
    if (m_journal)
        m_journal->flush();
}

void MainWindow::offerRecovery()
{
    QList<JournalSummary> journals = findOrphanJournals(m_journalFolder);
    for (const JournalSummary& journal : std::as_const(journals)) {
        if (holdsNothing(journal))
            deleteJournal(journal.journalPath);
    }
    journals.removeIf(holdsNothing);
    // One document at a time: the editor holds one. What is not restored or
    // discarded now is offered again at the next start.
    while (!journals.isEmpty()) {
        QList<RecoveryOffer> offers;
        for (const JournalSummary& journal : std::as_const(journals))
            offers.append({offerName(journal), journal.lastEdit, journal.changeBytes + journal.snapshotBytes,
                           offerNote(journal)});
        const RecoveryChoice choice = m_ui->askRecovery(this, offers);
        if (choice.action == RecoveryAction::Later || choice.index < 0 || choice.index >= journals.size())
            return;
        const JournalSummary chosen = journals.at(choice.index);
        if (choice.action == RecoveryAction::Discard) {
            deleteJournal(chosen.journalPath);
            journals.removeAt(choice.index);
            continue;
        }
        if (restoreJournal(chosen))
            return;
        journals.removeAt(choice.index); // reported; kept on the disk for a later try
    }
}

bool MainWindow::restoreJournal(const JournalSummary& journal)
{
    // The text in the editor goes first, as before any load.
    const MsgAnswer answer = confirmSave();
    if (answer != MsgAnswer::Yes && answer != MsgAnswer::No)
        return false;
    discardJournal();
    TextDocument& document = m_editor->model().document();
    const RecoveryResult result = recoverJournal(journal.journalPath, document);
    if (!result.ok) {
        m_ui->error(this, QStringLiteral("%1 を復元できません。%2").arg(offerName(journal), result.problem));
        startJournal(m_fileName);
        return false;
    }
    const bool named = !journal.documentPath.isEmpty() && !result.fileChanged;
    m_fileName = named ? journal.documentPath : kNewFileName;
    updateTitle();
    m_editor->setSelStart(0);
    showCaretPosition();
    followDocumentFile(named ? m_fileName : QString());
    // Recovered text is not saved text: the user decides whether to save it.
    m_editor->setModified(true);
    showDocumentFormat();
    if (named)
        askAgreementAfterLoad();
    m_journal = EditJournal::resume(journal.journalPath, document);
    if (!m_journal)
        startJournal(m_fileName);
    QStringList told;
    if (result.fileChanged)
        told.append(QStringLiteral("%1 は前回の編集の後に変更されていたため、編集内容を無題の文書として復元しました。")
                        .arg(journal.documentPath));
    if (result.droppedTailBytes > 0)
        told.append(QStringLiteral("記録の末尾 %1 バイトは途中で切れていたため復元できませんでした。")
                        .arg(result.droppedTailBytes));
    if (result.damaged)
        told.append(QStringLiteral("記録の一部が壊れていたため、読める所までを復元しました。"));
    if (!told.isEmpty())
        m_ui->message(this, told.join(u'\n'), MsgKind::Information, MsgButtons::Ok, MsgAnswer::Ok, MsgAnswer::Ok);
    return true;
}

} // namespace tw
