#pragma once

// The find and replace commands over one editor. Each command runs its dialog
// (a fresh one, filled from the store), then searches from the editor's
// selection: a match is selected and scrolled into view, and a search that
// finds nothing says so. Replace asks before each replacement when the user
// wants to confirm, and replaces every match in one undo step when not.
//
// The commands know the editor, the dialog service and the widget their
// dialogs and messages stand over; nothing of the window that owns them.

#include "common/TextEncoding.h"
#include "common/UiServices.h"
#include "search/SearchBuffer.h"
#include "search/SearchDialogs.h"
#include "search/SearchStore.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;

namespace tw {

class Editor;
class EditorModel;

class FindReplace {
public:
    // An empty `storeFileName` keeps the dialogs' store in the user's
    // configuration folder.
    FindReplace(Editor& editor, UiServices& ui, QWidget* dialogParent, const QString& storeFileName = {});

    // The find command: the dialog, then one search.
    void find();
    // The replace command: the dialog, then one replacement, or with
    // "すべて置換(&A)" every further match, ending with the not-found message.
    void replace();

    // One search from the selection with the last search text and options:
    // selects and shows the match, or says that nothing was found.
    bool findNext();
    // Find next (F3) and previous (Shift+F3): the last search again, forward
    // or backward, without the dialog; the dialog when there is none yet.
    // The direction the dialog keeps is left as it was.
    void findAgain(bool forward);

    // What the last dialog left (the options as SearchOption bits).
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text) { m_searchText = text; }
    quint16 options() const { return m_options; }
    void setOptions(quint16 options) { m_options = options; }

    // The encoding of the editor's bytes: the find and replace texts are
    // converted to it, and the search reads its characters.
    Encoding encoding() const;

    // Told once per command, after it ran, how many characters of its find
    // and replace texts the encoding cannot hold: they were searched for and
    // written as numeric references, and the user should know.
    void setUnheldCharactersNote(std::function<void(qsizetype)> note) { m_unheldNote = std::move(note); }

    // Lets tests work the dialogs without a screen.
    void setDialogDriver(DialogDriver driver) { m_dialogDriver = std::move(driver); }

private:
    bool findNextMatch(bool reportMissing = true);
    // The replace command's work once its dialog was answered.
    void runReplace();
    // Tells the note what the command's texts could not hold, if anything.
    void noteUnheld(bool withReplaceText) const;
    void selectAndShow(qint64 start, qint64 length);
    void reportNotFound();
    // Replaces the selected match; backward, the caret goes back to the
    // match's start.
    void replaceMatch();
    // Replaces every further match from the selection on, as one undo step;
    // returns how many.
    qsizetype replaceAllFromSelection();
    // Asks whether to replace the selected match, placed beside the caret.
    MsgAnswer askToReplace();

    Editor& m_editor;
    UiServices& m_ui;
    QWidget* m_dialogParent;
    SearchStore m_store;
    QString m_searchText;
    QString m_replaceText;
    quint16 m_options = 0;
    DialogDriver m_dialogDriver;
    std::function<void(qsizetype)> m_unheldNote;
};

// The replace-all of `search` by `replacement` (the document's bytes) from
// `from` on, as one undo step: made in place where it can be
// (EditorModel::replaceSpots), else by putting the whole new text in. The
// count and the selection the loop leaves, which the caller selects; no
// text. Nothing changes when nothing matched.
ReplaceAllResult replaceAllInModel(EditorModel& model, SearchPos from, const QByteArray& search,
                                   const QByteArray& replacement, quint16 options);

} // namespace tw
