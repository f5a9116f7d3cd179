#pragma once

// The tag list window: the names of the tag table beside the main window. A
// double-click inserts the tag into the editor (around the selection, with
// its end tag); a name dragged onto the editor is inserted where it drops.
// It tells its creator with closed() that it was closed.

#include "tags/TagContext.h"

#include <QByteArrayView>
#include <QPoint>
#include <QWidget>

class QListWidget;

namespace tw {

class Editor;
struct UnheldChars;

// Inserts `piece` into logical line `line` before byte `offset` (at the
// line's end when the offset lies beyond it) by putting the whole line back,
// so that the insertion is one undo step. The line may be the empty row after
// a final line end, where the caret stands after Enter at the text's end.
void insertIntoLine(Editor& editor, int line, qint64 offset, QByteArrayView piece);

// Text of the Shift-JIS tag table in the editor's encoding: as it is for a
// Shift-JIS page, decoded and encoded again for another, where a character
// the page's encoding cannot hold becomes a numeric reference and is added
// to `unheld` (told to the user once per command).
QByteArray tableTextFor(const Editor& editor, const QByteArray& tableBytes, UnheldChars& unheld);

// The MIME type of a tag name dragged from the list; the data is the row.
inline constexpr const char* kTagDragMime = "application/x-tagwright-tag-row";

class TagListWindow : public QWidget {
    Q_OBJECT

public:
    // Stands beside `parent`, the window whose editor it inserts into.
    TagListWindow(const TagContext& context, QWidget* parent);

    QListWidget* lstTag = nullptr;

    // Stands just left of the parent window with its top and height.
    void placeBesideParent();
    // The list's items: the table's names, row for row.
    void fillList(const QList<QByteArray>& names);
    // Inserts the selected row's tag into the editor and gives the editor
    // the keyboard. Throws the table's range error when there is no selected
    // row or a column is missing.
    void insertSelectedTag();
    // Whether `source` is where this window's drags come from.
    bool isDragSource(const QObject* source) const;

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startDrag();
    void finishDrag(bool dropped);

    TagContext m_context;
    QPoint m_pressPos;
    bool m_pressedOnItem = false;
};

} // namespace tw
