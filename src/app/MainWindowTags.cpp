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
    context.editor = editor;
    context.table = &csvFile;
    context.tagFileName = &tagFileName;
    context.confirmSaveTable = [this] { return confirmSaveTagTable(); };
    context.saveTableAs = [this] { return saveTagFileAs(); };
    context.tableDialog = &openDialog(FileKind::TagTable);
    context.toolIcon = toolIcon;
    return context;
}

void MainWindow::tagListClosed()
{
    mnTagView->setChecked(false);
    mnWTag->setEnabled(false);
}

void MainWindow::htmlDialogClosing()
{
    // The tag list was closed when the dialog opened.
    mnWTag->setEnabled(false);
    mainMenuChange();
}

void MainWindow::mnTagViewClick()
{
    mnTagView->setChecked(!mnTagView->isChecked());
    mnWTag->setEnabled(!mnWTag->isEnabled());
    if (!frmTagList)
        return;
    if (!mnTagView->isChecked()) {
        frmTagList->close();
        return;
    }
    try {
        csvFile.sort({1});
        frmTagList->fillList(csvFile.column(0));
    } catch (const Error& e) {
        // The switch stays on and the Window entry enabled, as after a show.
        ui().error(this, e.message());
        return;
    }
    frmTagList->show();
}

void MainWindow::mnWTagClick()
{
    if (!frmTagList)
        return;
    showInFront(frmTagList);
}

namespace {

// Only the tag list's drags are taken.
QListWidget* tagListSource(MainWindow& form, QObject* source)
{
    auto* list = qobject_cast<QListWidget*>(source);
    if (!list || !form.frmTagList || !form.frmTagList->isDragSource(list))
        return nullptr;
    return list;
}

} // namespace

void MainWindow::editorDragOver(QObject* source, const QPoint& point, bool& accept)
{
    accept = tagListSource(*this, source) != nullptr;
    if (!accept)
        return;
    const LineOffset at = editor->pointToPos(point);
    // Below the last line the caret goes to the end of the text, where a drop
    // there will insert the tag.
    if (at.line < 0)
        editor->model().moveDocEnd(false);
    else
        editor->model().setCaretLineOffset(at);
    activateWindow();
    editor->setFocus();
}

void MainWindow::editorDragDrop(QObject* source, const QPoint& point)
{
    QListWidget* list = tagListSource(*this, source);
    if (!list)
        return;
    LineOffset at = editor->pointToPos(point);
    if (at.line < 0) {
        // Below the last line: the tag goes at the end of the text, where the
        // drag left the caret (the row after a final line end, if any).
        EditorModel& model = editor->model();
        at = model.lineOffsetOf(model.document().length());
    }
    try {
        const int i = list->currentRow();
        const QByteArray piece = csvFile.cell(1, i) + csvFile.cell(0, i) + csvFile.cell(2, i);
        insertIntoLine(*editor, at.line, at.offset, piece);
    } catch (const Error& e) {
        ui().error(this, e.message());
    }
}

} // namespace tw
