// The main window's tag list commands and the editor's drag handlers.

#include "app/MainWindow.h"

#include "app/Icons.h"
#include "common/FileErrors.h"
#include "editor/TEditor.h"
#include "tags/TagList.h"
#include "ui/WindowKit.h"

#include <QAction>
#include <QListWidget>

namespace tw {

TagContext TForm1::tagContext()
{
    TagContext context;
    context.ui = &ui();
    context.editor = Editor;
    context.table = &CsvFile;
    context.tagFileName = &TagFileName;
    context.confirmSaveTable = [this] { return ConfirmSaveTagTable(); };
    context.saveTableAs = [this] { return SaveTagFileAs(); };
    context.tableDialog = &OpenDialog(FileKind::TagTable);
    context.toolIcon = toolIcon;
    return context;
}

void TForm1::tagListClosed()
{
    mnTagView->setChecked(false);
    mnWTag->setEnabled(false);
}

void TForm1::htmlDialogClosing()
{
    // The tag list was closed when the dialog opened.
    mnWTag->setEnabled(false);
    MainMenuChange();
}

void TForm1::mnTagViewClick()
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
        CsvFile.Sort({1});
        frmTagList->FillList(CsvFile.Column(0));
    } catch (const Error& e) {
        // The switch stays on and the Window entry enabled, as after a show.
        ui().error(this, e.message());
        return;
    }
    frmTagList->show();
}

void TForm1::mnWTagClick()
{
    if (!frmTagList)
        return;
    showInFront(frmTagList);
}

namespace {

// Only the tag list's drags are taken.
QListWidget* tagListSource(TForm1& form, QObject* source)
{
    auto* list = qobject_cast<QListWidget*>(source);
    if (!list || !form.frmTagList || !form.frmTagList->isDragSource(list))
        return nullptr;
    return list;
}

} // namespace

void TForm1::EditorDragOver(QObject* source, const QPoint& point, bool& accept)
{
    accept = tagListSource(*this, source) != nullptr;
    if (!accept)
        return;
    const LineOffset at = Editor->PointToPos(point);
    // Below the last line the caret goes to the end of the text, where a drop
    // there will insert the tag.
    if (at.line < 0)
        Editor->model().moveDocEnd(false);
    else
        Editor->model().setCaretLineOffset(at);
    activateWindow();
    Editor->setFocus();
}

void TForm1::EditorDragDrop(QObject* source, const QPoint& point)
{
    QListWidget* list = tagListSource(*this, source);
    if (!list)
        return;
    LineOffset at = Editor->PointToPos(point);
    if (at.line < 0) {
        // Below the last line: the tag goes at the end of the text, where the
        // drag left the caret (the row after a final line end, if any).
        EditorModel& model = Editor->model();
        at = model.lineOffsetOf(model.document().length());
    }
    try {
        const int i = list->currentRow();
        const QByteArray piece = CsvFile.Cell(1, i) + CsvFile.Cell(0, i) + CsvFile.Cell(2, i);
        InsertIntoLine(*Editor, at.line, at.offset, piece);
    } catch (const Error& e) {
        ui().error(this, e.message());
    }
}

} // namespace tw
