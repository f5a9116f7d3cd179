#include "app/MainWindow.h"
#include "app/StatusBar.h"
#include "common/EncodingDetection.h"
#include "editor/Editor.h"
#include "search/FindReplace.h"

namespace tw {

namespace {

// After the caret, the mode and the empty panel of the original three.
constexpr int kFormatPanel = 3;
constexpr int kModifiedPanel = 4;
constexpr int kNotePanel = 5;
constexpr int kFormatPanelWidth = 170;
constexpr int kModifiedPanelWidth = 50;
// Long enough to be read after the keystroke that caused it.
constexpr int kNoteMilliseconds = 15000;

// The caret panel's text for a line and a column, counted from 1.
QString caretText(const QString& line, const QString& column)
{
    return QStringLiteral("%1行 : %2桁").arg(line, column);
}

// The digit the font draws widest (most fonts draw all ten alike).
QChar widestDigit(const QFontMetrics& fm)
{
    QChar widest = QLatin1Char('0');
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(widest))
            widest = QChar(d);
    return widest;
}

QString lineEndName(LineEnd lineEnd)
{
    switch (lineEnd) {
    case LineEnd::Lf: return QStringLiteral("LF");
    case LineEnd::Cr: return QStringLiteral("CR");
    case LineEnd::CrLf: break;
    }
    return QStringLiteral("CRLF");
}

} // namespace

void MainWindow::addFormatPanels()
{
    // The caret panel shows a long page's position whole: a line of six
    // digits and a column of four, in the widest digits of the bar's font.
    const QChar digit = widestDigit(m_statusBar->fontMetrics());
    m_statusBar->fitPanelTo(0, caretText(QString(6, digit), QString(4, digit)));
    m_statusBar->addPanel(kFormatPanelWidth, true);
    m_statusBar->addPanel(kModifiedPanelWidth, true);
    m_statusBar->addPanel(0, false);
    // The caption stays as it is; whether there is something to save shows here.
    connect(m_editor, &Editor::modificationChanged, this, [this](bool modified) {
        m_statusBar->setPanelText(kModifiedPanel, modified ? QStringLiteral("変更") : QString());
    });
    connect(m_editor, &Editor::charactersReplaced, this, &MainWindow::noteUnheldCharacters);
    connect(m_editor, &Editor::formatChanged, this, &MainWindow::showDocumentFormat);
    m_findReplace->setUnheldCharactersNote([this](qsizetype count) { noteUnheldCharacters(count); });
    showDocumentFormat();
}

void MainWindow::showCaretPosition()
{
    m_statusBar->setPanelText(0, caretText(QString::number(m_editor->row() + 1), QString::number(m_editor->col() + 1)));
}

void MainWindow::showDocumentFormat()
{
    const TextDocument& doc = m_editor->model().document();
    QString text = QString::fromLatin1(charsetName(doc.fileEncoding()));
    // A UTF-8 byte-order mark is part of the held text and is saved as it is.
    if (doc.fileEncoding() == FileEncoding::Utf8 && doc.length() >= 3 && doc.bytes(0, 3) == "\xEF\xBB\xBF")
        text += QStringLiteral(" BOM");
    text += QLatin1Char(' ');
    // Mixed files keep each line's own end; new ones get the most common kind.
    text += doc.lineEndsMixed() ? QStringLiteral("混在(%1)").arg(lineEndName(doc.lineEndStyle()))
                                : lineEndName(doc.lineEndStyle());
    if (m_editor->readOnly())
        text += QStringLiteral(" 読取専用");
    m_statusBar->setPanelText(kFormatPanel, text);
}

void MainWindow::setDocumentReadOnly(bool readOnly)
{
    m_editor->setReadOnly(readOnly);
    showDocumentFormat();
}

void MainWindow::showNote(const QString& text)
{
    m_statusBar->showForAWhile(kNotePanel, text, kNoteMilliseconds);
}

void MainWindow::noteUnheldCharacters(qsizetype count)
{
    // Short enough for the panel of a narrow window; the encoding that could
    // not hold them is in the panel beside it.
    showNote(QStringLiteral("%1 文字を数値文字参照にしました").arg(count));
}

} // namespace tw
