// The main window's tag list commands and the editor's drag handlers.

#include "app/MainWindow.h"

#include "app/Icons.h"
#include "common/FileErrors.h"
#include "editor/Editor.h"
#include "tags/TagListWindow.h"
#include "ui/WindowKit.h"

#include <QAction>
#include <QListWidget>

namespace tw {

TagContext MainWindow::tagContext()
{
    TagContext context;
    context.ui = &ui();
    context.editor = m_editor;
    context.table = &m_tagTable;
    context.tagFileName = &m_tagFileName;
    context.confirmSaveTable = [this] { return confirmSaveTagTable(); };
    context.saveTableAs = [this] { return saveTagFileAs(); };
    context.tableDialog = &openDialog(FileKind::TagTable);
    context.toolIcon = toolIcon;
    return context;
}

void MainWindow::tagListClosed()
{
    m_tagListSwitch->setChecked(false);
    m_tagListWindowItem->setEnabled(false);
}

void MainWindow::htmlOptionsClosing()
{
    // The tag list was closed when the dialog opened.
    m_tagListWindowItem->setEnabled(false);
    updateWindowMenu();
}

void MainWindow::toggleTagList()
{
    m_tagListSwitch->setChecked(!m_tagListSwitch->isChecked());
    m_tagListWindowItem->setEnabled(!m_tagListWindowItem->isEnabled());
    if (!m_windows.tagList)
        return;
    if (!m_tagListSwitch->isChecked()) {
        m_windows.tagList->close();
        return;
    }
    try {
        m_tagTable.sort({1});
        m_windows.tagList->fillList(m_tagTable.column(0));
    } catch (const Error& e) {
        // The switch stays on and the Window entry enabled, as after a show.
        ui().error(this, e.message());
        return;
    }
    m_windows.tagList->show();
}

void MainWindow::bringTagListToFront()
{
    if (!m_windows.tagList)
        return;
    showInFront(m_windows.tagList);
}

namespace {

// Only the tag list's drags are taken.
QListWidget* tagListSource(const TagListWindow* tagList, QObject* source)
{
    auto* list = qobject_cast<QListWidget*>(source);
    if (!list || !tagList || !tagList->isDragSource(list))
        return nullptr;
    return list;
}

} // namespace

void MainWindow::dragTagOver(QObject* source, const QPoint& point, bool& accept)
{
    accept = tagListSource(m_windows.tagList.existing(), source) != nullptr;
    if (!accept)
        return;
    const LineOffset at = m_editor->pointToPos(point);
    // Below the last line the caret goes to the end of the text, where a drop
    // there will insert the tag.
    if (at.line < 0)
        m_editor->model().moveDocEnd(false);
    else
        m_editor->model().setCaretLineOffset(at);
    activateWindow();
    m_editor->setFocus();
}

void MainWindow::dropTag(QObject* source, const QPoint& point)
{
    QListWidget* list = tagListSource(m_windows.tagList.existing(), source);
    if (!list)
        return;
    LineOffset at = m_editor->pointToPos(point);
    if (at.line < 0) {
        // Below the last line: the tag goes at the end of the text, where the
        // drag left the caret (the row after a final line end, if any).
        EditorModel& model = m_editor->model();
        at = model.lineOffsetOf(model.document().length());
    }
    try {
        const int i = list->currentRow();
        UnheldChars unheld;
        const QByteArray piece =
            tableTextFor(*m_editor, m_tagTable.cell(1, i) + m_tagTable.cell(0, i) + m_tagTable.cell(2, i), unheld);
        insertIntoLine(*m_editor, at.line, at.offset, piece);
        m_editor->noteCharactersReplaced(unheld.count);
    } catch (const Error& e) {
        ui().error(this, e.message());
    }
}

} // namespace tw
