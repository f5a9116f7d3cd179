#pragma once

// The print progress dialog: shown while the pages are made, its one button
// (or Escape) stops the layout before its next line.

#include <QDialog>

class QPushButton;

namespace tw {

// Set by the progress dialog, tested and cleared by the layout pass.
extern bool printCancelled;

class PrintProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit PrintProgressDialog(QWidget* parent = nullptr);

    QPushButton* btnCancel = nullptr;

    // Stops the layout before its next line and hides the dialog.
    void cancelPrinting();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
};

} // namespace tw
