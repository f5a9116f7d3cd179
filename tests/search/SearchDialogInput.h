#pragma once

// Works the find or replace dialog for a test: fills it when it is shown and
// closes it with a button, as a user would.

#include "search/SearchDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace tw::test {

// Each test names only the fields it sets.
struct DialogInput {
    QString search;
    QString replace;     // replace dialog only
    bool confirm = true; // replace dialog only
    bool forward = true;
    bool matchCase = false;
    bool ignoreWidth = false;
    bool skipBlanks = false; // with line breaks
    const char* button = "btnOK";
};

inline DialogDriver answerDialog(const DialogInput& in)
{
    return [in](QDialog& d) {
        QTimer::singleShot(0, &d, [&d, in] {
            auto& s = static_cast<FindDialog&>(d);
            s.searchTextBox->setCurrentText(in.search);
            if (auto* combo2 = d.findChild<QComboBox*>(QStringLiteral("ComboBox2")))
                combo2->setCurrentText(in.replace);
            if (auto* confirm = d.findChild<QCheckBox*>(QStringLiteral("chkReplaceConfirm")))
                confirm->setChecked(in.confirm);
            (in.forward ? s.rbForward : s.rbBackward)->setChecked(true);
            s.chkMatchCase->setChecked(in.matchCase);
            s.chkNoMatchZenkaku->setChecked(in.ignoreWidth);
            s.chkIncludeCRLF->setChecked(in.skipBlanks);
            auto* b = d.findChild<QPushButton*>(QString::fromLatin1(in.button));
            if (!b) {
                ADD_FAILURE() << "no button " << in.button;
                d.reject();
                return;
            }
            b->click();
        });
    };
}

} // namespace tw::test
