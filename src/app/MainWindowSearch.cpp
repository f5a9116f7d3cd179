// The main window's find and replace commands.

#include "app/MainWindow.h"
#include "common/ShiftJis.h"
#include "editor/TEditor.h"
#include "search/SearchBuffer.h"

#include <QScreen>


namespace tw {

namespace {

// The document's bytes as one view, without copying them.
QByteArrayView wholeText(TEditor& editor)
{
    TextDocument& doc = editor.model().document();
    const Pos n = doc.length();
    return n == 0 ? QByteArrayView() : QByteArrayView(doc.rangePointer(0, n), n);
}

} // namespace

void TForm1::mnFindClick()
{
    if (ExecuteSearchDialog(this, m_searchStore, SearchText, SearchOptions, SearchDialogDriver))
        DoFind();
}

bool TForm1::DoFind()
{
    const QByteArray search = sjis::fromUnicode(SearchText);
    SearchPos pos{Editor->SelStart(), Editor->SelLength()};
    if (!SearchBuffer(wholeText(*Editor), pos, search, SearchOptions)) {
        reportNotFound();
        return false;
    }
    selectAndShow(pos.start, pos.length);
    return true;
}

void TForm1::reportNotFound()
{
    ui().message(this, QStringLiteral("検索文字列  ' ") + SearchText + QStringLiteral(" '\r\nは見つかりませんでした。"),
                 MsgKind::Plain, MsgButtons::Ok, MsgAnswer::Ok, MsgAnswer::Ok);
}

void TForm1::selectAndShow(qint64 start, qint64 length)
{
    Editor->setSelStart(start);
    Editor->setSelLength(length);
    // Keep the caret's row away from the window's top and bottom fifths.
    const int v = Editor->VisibleRows();
    const int r = Editor->Row();
    const int t = Editor->TopRow();
    if (r - t > (4 * v) / 5 || r - t < v / 5)
        Editor->setTopRow(r - v / 3);
}

void TForm1::ReplaceSelection()
{
    Editor->setSelText(sjis::fromUnicode(ReplaceText));
}

QPoint TForm1::ReplaceQuestionPos(QPoint caret, QSize box, int rowHeight, int screenWidth)
{
    int top = caret.y() - box.height() - rowHeight;
    if (top < 0)
        top = caret.y() + rowHeight;
    int left = caret.x() + 2;
    if (left + box.width() > screenWidth)
        left = screenWidth - box.width() - 4;
    return {left, top};
}

void TForm1::mnReplaceClick()
{
    if (!ExecuteReplaceDialog(this, m_searchStore, SearchText, ReplaceText, SearchOptions, SearchDialogDriver))
        return;
    // Backward, the next search starts before the caret: left after the
    // inserted text, it would find a replacement that holds the search text,
    // again and again. So the caret goes back to the replaced match's start,
    // as the replace-all leaves it too.
    const auto replaceMatch = [this] {
        const qint64 matchStart = Editor->SelStart();
        ReplaceSelection();
        if (!(SearchOptions & soForward))
            Editor->setSelStart(matchStart);
    };
    for (;;) {
        if ((SearchOptions & soReplaceAll) && !(SearchOptions & soReplaceConfirm)) {
            // The replace-all stops where the next search finds nothing.
            replaceAllFromSelection();
            reportNotFound();
            return;
        }
        if (!DoFind())
            return;
        if (SearchOptions & soReplaceConfirm) {
            const QString question = QStringLiteral(" ") + SearchText + QStringLiteral("   を\r\n ") + ReplaceText
                + QStringLiteral("   に 置き換えますか？");
            const QPoint caret = Editor->viewport()->mapToGlobal(Editor->caretRect().topLeft());
            const int rowHeight = Editor->RowHeight();
            const QScreen* screen = Editor->screen();
            const int screenWidth = screen ? screen->geometry().width() : 0;
            const MsgAnswer answer = ui().messagePlaced(
                this, question, MsgKind::Confirmation, MsgButtons::YesNoCancelAll, MsgAnswer::Yes, MsgAnswer::Cancel,
                [=](QSize box) { return ReplaceQuestionPos(caret, box, rowHeight, screenWidth); });
            switch (answer) {
            case MsgAnswer::Yes:
                replaceMatch();
                break;
            case MsgAnswer::All:
                replaceMatch();
                SearchOptions = quint16((SearchOptions | soReplaceAll) & ~soReplaceConfirm);
                break;
            case MsgAnswer::No:
                break; // the match stays selected, so the next search starts beyond it
            default:
                return; // Cancel: the match stays selected
            }
        } else {
            replaceMatch();
        }
        if (!(SearchOptions & soReplaceAll))
            return;
    }
}

void TForm1::replaceAllFromSelection()
{
    const QByteArrayView old = wholeText(*Editor);
    ReplaceAllResult result = ReplaceAll(old, SearchPos{Editor->SelStart(), Editor->SelLength()},
                                         sjis::fromUnicode(SearchText), sjis::fromUnicode(ReplaceText), SearchOptions);
    if (result.count == 0)
        return;

    Editor->model().replaceChanged(result.text);
    selectAndShow(result.selection.start, result.selection.length);
}

} // namespace tw
