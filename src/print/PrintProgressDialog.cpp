#include "print/PrintProgressDialog.h"

#include "ui/WindowKit.h"

#include <QKeyEvent>
#include <QPushButton>

namespace tw {

bool printCancelled = false;

PrintProgressDialog::PrintProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("印刷"));
    useDialogFont(this);
    setFixedSize(176, 47);
    // While the pages are made nothing else of the program takes input.
    setWindowModality(Qt::ApplicationModal);
    btnCancel = new QPushButton(QStringLiteral("印刷中止"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(50, 12, 75, 25);
    connect(btnCancel, &QPushButton::clicked, this, &PrintProgressDialog::cancelPrinting);
}

void PrintProgressDialog::cancelPrinting()
{
    printCancelled = true;
    QDialog::reject(); // hides; close() would come back here through reject()
}

void PrintProgressDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelPrinting();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PrintProgressDialog::reject()
{
    // Escape, and the window system's close, cancel the pass as the button does.
    cancelPrinting();
}

} // namespace tw
