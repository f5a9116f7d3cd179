#include "search/FindReplace.h"

#include "editor/Editor.h"
#include "search/FindReplaceRules.h"
#include "search/SearchBuffer.h"

#include <QScreen>

#include <algorithm>

namespace tw {

namespace {

// The document's bytes as one view, without copying them.
QByteArrayView wholeText(Editor& editor)
{
    TextDocument& doc = editor.model().document();
    const Pos n = doc.length();
    return n == 0 ? QByteArrayView() : QByteArrayView(doc.rangePointer(0, n), n);
}

// The matches of a replace-all in the text before it, first to last: each
// edit gives its match in the text the replacements before it left.
void matchesInOldText(BlockVector<ReplaceEdit>& edits, bool forward, BlockVector<Pos>& starts,
                      BlockVector<Pos>& lengths)
{
    if (!forward)
        std::reverse(edits.begin(), edits.end()); // backward, each lies before the last and sees it unmoved
    starts.resize(std::int64_t(edits.size()));
    lengths.resize(std::int64_t(edits.size()));
    Pos shift = 0;
    for (size_t k = 0; k < edits.size(); ++k) {
        starts[k] = edits[k].position - shift;
        lengths[k] = edits[k].removedLength;
        if (forward)
            shift += edits[k].insertedLength - edits[k].removedLength;
    }
    // Handed back now, they do not add to the peak of the replacement that
    // follows.
    edits.clear();
}

} // namespace

FindReplace::FindReplace(Editor& editor, UiServices& ui, QWidget* dialogParent, const QString& storeFileName)
    : m_editor(editor), m_ui(ui), m_dialogParent(dialogParent),
      m_store(storeFileName.isEmpty() ? SearchStore() : SearchStore(storeFileName))
{
}

Encoding FindReplace::encoding() const
{
    return m_editor.encoding();
}

void FindReplace::find()
{
    if (executeSearchDialog(m_dialogParent, m_store, m_searchText, m_options, m_dialogDriver))
        findNext();
}

bool FindReplace::findNext()
{
    const bool found = findNextMatch();
    noteUnheld(false);
    return found;
}

void FindReplace::findAgain(bool forward)
{
    if (m_searchText.isEmpty()) {
        find();
        return;
    }
    const quint16 kept = m_options;
    m_options = forward ? quint16(m_options | SearchForward) : quint16(m_options & ~SearchForward);
    findNext();
    m_options = kept;
}

void FindReplace::noteUnheld(bool withReplaceText) const
{
    if (!m_unheldNote)
        return;
    UnheldChars unheld;
    m_editor.toDocumentBytes(m_searchText, &unheld);
    if (withReplaceText)
        m_editor.toDocumentBytes(m_replaceText, &unheld);
    if (unheld.count > 0)
        m_unheldNote(unheld.count);
}

bool FindReplace::findNextMatch(bool reportMissing)
{
    const QByteArray search = m_editor.toDocumentBytes(m_searchText);
    SearchPos pos{m_editor.selStart(), m_editor.selLength()};
    if (!searchBuffer(wholeText(m_editor), pos, search, m_options, encoding())) {
        if (reportMissing)
            reportNotFound();
        return false;
    }
    selectAndShow(pos.start, pos.length);
    return true;
}

void FindReplace::reportNotFound()
{
    m_ui.message(m_dialogParent, notFoundMessage(m_searchText), MsgKind::Plain, MsgButtons::Ok, MsgAnswer::Ok,
                 MsgAnswer::Ok);
}

void FindReplace::selectAndShow(qint64 start, qint64 length)
{
    m_editor.setSelStart(start);
    m_editor.setSelLength(length);
    if (const auto top = topRowShowingMatch(m_editor.row(), m_editor.topRow(), m_editor.visibleRows()))
        m_editor.setTopRow(*top);
}

void FindReplace::replaceMatch()
{
    // Backward, the next search starts before the caret: left after the
    // inserted text, it would find a replacement that holds the search text,
    // again and again. So the caret goes back to the replaced match's start,
    // as the replace-all leaves it too.
    const qint64 matchStart = m_editor.selStart();
    m_editor.setSelText(m_editor.toDocumentBytes(m_replaceText));
    if (!(m_options & SearchForward))
        m_editor.setSelStart(matchStart);
}

MsgAnswer FindReplace::askToReplace()
{
    const QPoint caret = m_editor.viewport()->mapToGlobal(m_editor.caretRect().topLeft());
    const int rowHeight = m_editor.rowHeight();
    const QScreen* screen = m_editor.screen();
    const int screenWidth = screen ? screen->geometry().width() : 0;
    return m_ui.messagePlaced(m_dialogParent, replaceQuestion(m_searchText, m_replaceText), MsgKind::Confirmation,
                              MsgButtons::YesNoCancelAll, MsgAnswer::Yes, MsgAnswer::Cancel,
                              [=](QSize box) { return replaceQuestionPos(caret, box, rowHeight, screenWidth); });
}

void FindReplace::replace()
{
    if (!executeReplaceDialog(m_dialogParent, m_store, m_searchText, m_replaceText, m_options, m_dialogDriver))
        return;
    runReplace();
    noteUnheld(true);
}

void FindReplace::runReplace()
{
    // A replace-all ends by saying how many places it replaced; one that
    // replaced nothing, and a single replacement, by the not-found message.
    qsizetype replaced = 0;
    const auto reportEnd = [&] {
        if (replaced == 0 || !(m_options & SearchReplaceAll)) {
            reportNotFound();
            return;
        }
        m_ui.message(m_dialogParent, QStringLiteral("%1 箇所を置換しました。").arg(replaced), MsgKind::Plain,
                     MsgButtons::Ok, MsgAnswer::Ok, MsgAnswer::Ok);
    };
    for (;;) {
        if ((m_options & SearchReplaceAll) && !(m_options & SearchReplaceConfirm)) {
            // The replace-all stops where the next search finds nothing.
            replaced += replaceAllFromSelection();
            reportEnd();
            return;
        }
        if (!findNextMatch(false)) {
            reportEnd();
            return;
        }
        if (m_options & SearchReplaceConfirm) {
            switch (askToReplace()) {
            case MsgAnswer::Yes:
                replaceMatch();
                ++replaced;
                break;
            case MsgAnswer::All:
                replaceMatch();
                ++replaced;
                m_options = quint16((m_options | SearchReplaceAll) & ~SearchReplaceConfirm);
                break;
            case MsgAnswer::No: break; // the match stays selected, so the next search starts beyond it
            default: return;           // Cancel: the match stays selected
            }
        } else {
            replaceMatch();
            ++replaced;
        }
        if (!(m_options & SearchReplaceAll))
            return;
    }
}

qsizetype FindReplace::replaceAllFromSelection()
{
    const ReplaceAllResult result =
        replaceAllInModel(m_editor.model(), SearchPos{m_editor.selStart(), m_editor.selLength()},
                          m_editor.toDocumentBytes(m_searchText), m_editor.toDocumentBytes(m_replaceText), m_options);
    if (result.count > 0)
        selectAndShow(result.selection.start, result.selection.length);
    return result.count;
}

ReplaceAllResult replaceAllInModel(EditorModel& model, SearchPos from, const QByteArray& search,
                                   const QByteArray& replacement, quint16 options)
{
    TextDocument& doc = model.document();
    const auto textNow = [&doc] {
        const Pos n = doc.length();
        return n == 0 ? QByteArrayView() : QByteArrayView(doc.rangePointer(0, n), n);
    };
    // Made in place where the lines stay as they are: no copy of the text,
    // and an undo step that holds only the matches. Line ends added or taken
    // away, and a document that keeps each line's own, take the whole new
    // text (as does a match the document finds it cannot take in one pass).
    const bool inPlace = !doc.lineEndsMixed() && !holdsLineBreak(search) && !holdsLineBreak(replacement);
    ReplaceAllResult result = replaceAll(textNow(), from, search, replacement, options, model.encoding(),
                                         inPlace ? ReplaceAllText::Skip : ReplaceAllText::Build);
    if (result.count == 0)
        return result;
    if (inPlace) {
        BlockVector<Pos> starts, lengths;
        matchesInOldText(result.edits, options & SearchForward, starts, lengths);
        if (model.replaceSpots(std::move(starts), std::move(lengths), replacement))
            return result;
        result = replaceAll(textNow(), from, search, replacement, options, model.encoding());
    }
    model.replaceChanged(result.text);
    result.text = QByteArray(); // the document holds it now
    return result;
}

} // namespace tw
