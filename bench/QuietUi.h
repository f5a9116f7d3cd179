#pragma once

// The dialog interface for benchmarks: every question takes its default
// answer, every dialog is cancelled, nothing is started.

#include "common/UiServices.h"

namespace tw::bench {

class QuietUi : public UiServices {
public:
    MsgAnswer message(QWidget*, const QString&, MsgKind, MsgButtons, MsgAnswer a, MsgAnswer) override { return a; }
    void error(QWidget*, const QString&) override {}
    bool openFile(QWidget*, FileDialogState&) override { return false; }
    bool saveFile(QWidget*, FileDialogState&) override { return false; }
    bool chooseFont(QWidget*, QFont&, QColor&) override { return false; }
    bool chooseColor(QWidget*, QColor&) override { return false; }
    bool startDetached(const QString&, const QStringList&) override { return false; }
};

} // namespace tw::bench
