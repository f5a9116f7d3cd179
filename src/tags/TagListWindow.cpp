#include "tags/TagListWindow.h"

#include "common/FileErrors.h"
#include "common/ShiftJis.h"
#include "common/TextEncoding.h"
#include "editor/Editor.h"
#include "tags/CsvFile.h"
#include "ui/WindowKit.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tw {

void insertIntoLine(Editor& editor, int line, qint64 offset, QByteArrayView piece)
{
    QByteArray text = editor.lines().get(line);
    text.insert(std::clamp<qint64>(offset, 0, text.size()), piece);
    editor.lines().put(line, text);
}

QByteArray tableTextFor(const Editor& editor, const QByteArray& tableBytes, UnheldChars& unheld)
{
    // Shift-JIS pages take the table's bytes untouched, undecodable ones too.
    if (editor.encoding() == Encoding::ShiftJis)
        return tableBytes;
    return editor.toDocumentBytes(sjis::toUnicode(tableBytes), &unheld);
}

TagListWindow::TagListWindow(const TagContext& context, QWidget* parent) : QWidget(parent, Qt::Tool), m_context(context)
{
    setObjectName(QStringLiteral("frmTagList"));
    setWindowTitle(QStringLiteral("frmTagList"));
    useDialogFont(this);
    resize(125, 442);

    lstTag = new QListWidget(this);
    lstTag->setObjectName(QStringLiteral("lstTag"));
    lstTag->setSelectionMode(QAbstractItemView::SingleSelection);
    lstTag->setSortingEnabled(false);
    lstTag->setUniformItemSizes(true);
    lstTag->viewport()->installEventFilter(this);
    connect(lstTag, &QListWidget::itemDoubleClicked, this, [this] {
        try {
            insertSelectedTag();
        } catch (const Error& e) {
            m_context.ui->error(this, e.message());
        }
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lstTag);

    placeBesideParent();
    // Closing is always allowed; whoever created the window hears of it.
    askBeforeClose(this, [this] {
        emit closed();
        return true;
    });
}

void TagListWindow::placeBesideParent()
{
    if (!parentWidget())
        return;
    const QRect main = parentWidget()->frameGeometry();
    const int width = frameGeometry().width();
    const int left = width < main.left() ? main.left() - width : 0;
    move(left, main.top());
    resize(size().width(), std::max(1, main.height() - (frameGeometry().height() - height())));
}

void TagListWindow::fillList(const QList<QByteArray>& names)
{
    lstTag->clear();
    for (const QByteArray& name : names) {
        auto* item = new QListWidgetItem(sjis::toUnicode(name), lstTag);
        item->setData(Qt::UserRole, name);
    }
}

void TagListWindow::insertSelectedTag()
{
    Editor& editor = *m_context.editor;
    const int i = lstTag->currentRow();
    UnheldChars unheld;
    const QByteArray tag = tableTextFor(
        editor, i >= 0 && i < lstTag->count() ? lstTag->item(i)->data(Qt::UserRole).toByteArray() : QByteArray(),
        unheld);
    const QByteArray front = tableTextFor(editor, m_context.table->cell(1, i), unheld);
    const QByteArray end = tableTextFor(editor, m_context.table->cell(2, i), unheld);
    const QByteArray endTag = tableTextFor(editor, m_context.table->cell(3, i), unheld);
    const QByteArray startTag = front + tag + end;
    EditorModel& model = editor.model();

    if (editor.selected()) {
        // Both ends are read before the text changes; the end tag goes in
        // first so that the start tag cannot move it on a shared line. The
        // end tag follows the selection's last byte, which is a line end's
        // LF when the selection ends at a line start: the tag then closes
        // that line, not the unselected one after it.
        const LineOffset first = model.lineOffsetOf(model.selStart());
        const LineOffset last = model.lineOffsetOf(model.selEnd() - 1);
        // A void element (an empty EndTag) has no end tag to write.
        if (!end.isEmpty() && !endTag.isEmpty()) {
            const QByteArray closing = "<" + endTag + ">";
            insertIntoLine(editor, last.line, last.offset + 1, closing);
            model.setCaretLineOffset({last.line, last.offset + closing.size()});
        }
        insertIntoLine(editor, first.line, first.offset, startTag);
        model.setCaretLineOffset({first.line, first.offset + startTag.size()});
    } else {
        const LineOffset caret = model.caretLineOffset();
        insertIntoLine(editor, caret.line, caret.offset, startTag);
        // By the name's length alone: with a one-byte front mark the caret
        // stands just before the name's last byte (inside A HREF='').
        model.setCaretLineOffset({caret.line, caret.offset + tag.size()});
    }
    editor.noteCharactersReplaced(unheld.count);
    // The next keys are for the text, not for the list's type-ahead.
    editor.window()->activateWindow();
    editor.setFocus();
}

void TagListWindow::finishDrag(bool dropped)
{
    if (dropped)
        lstTag->viewport()->update();
}

bool TagListWindow::isDragSource(const QObject* source) const
{
    return source != nullptr && source == lstTag;
}

bool TagListWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstTag->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            m_pressedOnItem = e->button() == Qt::LeftButton && lstTag->itemAt(e->position().toPoint()) != nullptr;
            m_pressPos = e->position().toPoint();
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (m_pressedOnItem && (e->buttons() & Qt::LeftButton)
                && (e->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
                m_pressedOnItem = false;
                if (QListWidgetItem* item = lstTag->itemAt(m_pressPos))
                    lstTag->setCurrentItem(item);
                startDrag();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: m_pressedOnItem = false; break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TagListWindow::startDrag()
{
    auto* drag = new QDrag(lstTag);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kTagDragMime), QByteArray::number(lstTag->currentRow()));
    data->setText(lstTag->currentItem() ? lstTag->currentItem()->text() : QString());
    drag->setMimeData(data);
    const Qt::DropAction result = drag->exec(Qt::CopyAction);
    finishDrag(result != Qt::IgnoreAction);
}

} // namespace tw
