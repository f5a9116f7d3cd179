#include "app/MainWindow.h"

#include "common/FileErrors.h"
#include "editor/TEditor.h"

#include <QFileInfo>
#include <QMessageBox>

namespace {

const QByteArrayList kInitialTagWords{
    "A",      "ALIGN",   "ALT",  "BGCOLOR", "BODY",  "BORDER", "BR",   "CELLPADDING", "CELLSPACING",
    "CENTER", "CHARSET", "CLASS", "CONTENT", "EQUIV", "HEAD",   "HEIGHT", "HR",        "HREF",
    "HTML",   "HTTP",    "ID",   "IMG",     "LINK",  "META",   "NAME", "NATURALSIZEFLAG", "P",
    "REL",    "SPAN",    "SRC",  "TABLE",   "TD",    "TITLE",  "TR",   "TYPE",        "VALIGN",
    "WIDTH"};

QFont fixedSys()
{
    QFont f(QStringLiteral("FixedSys"));
    f.setPixelSize(12);
    return f;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    resize(696, 611);

    Editor = new tw::TEditor(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setEditorFont(fixedSys());
    Editor->setCaretAutoIndent(true);
    Editor->setCaretStyle(tw::TCaretStyle::csBrief);
    Editor->setLeftMargin(19);
    Editor->setTopMargin(2);
    Editor->setLineMargin(0);
    QFont reserve = fixedSys();
    Editor->setReserveWordFont(reserve);
    Editor->setReserveWordFontColor(Qt::blue);
    Editor->setReserveWordColor(true);
    Editor->setTabSpaceCount(8);
    Editor->setUndoListMax(64);
    Editor->setWordWrap(true);
    Editor->setEofMark(true);
    Editor->setRetMark(true);
    Editor->setCaretFree(false);
    Editor->setWantTabs(true);
    Editor->WrapOption().setWrapByte(80);
    Editor->setReserveWordList(kInitialTagWords);
    setCentralWidget(Editor);
    Editor->setFocus();

    setFileName(QString());
    Editor->setModified(false);
}

void TForm1::setFileName(const QString& path)
{
    m_fileName = path;
    const QString shown = path.isEmpty() ? QStringLiteral("NewFile.txt") : QFileInfo(path).fileName();
    setWindowTitle(QStringLiteral("%1 - Tagwright").arg(shown));
}

bool TForm1::openFile(const QString& path)
{
    try {
        Editor->Lines().LoadFromFile(path);
    } catch (const tw::FileError& e) {
        QMessageBox::critical(this, QStringLiteral("Tagwright"), e.message());
        Editor->Lines().Clear();
        setFileName(QString());
        Editor->setModified(false);
        return false;
    }
    setFileName(path);
    Editor->setModified(false);
    return true;
}
