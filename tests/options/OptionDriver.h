#pragma once

// Works the options dialog from a test: scripted font and colour dialogs, the
// dialog run modal by whatever command opens it, and the controls changed.

#include "options/OptionsDialog.h"
#include "support/ScriptedUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tw::test {

inline const QByteArray kBuiltInFile = ".c\r\n.h\r\n.htm\r\n.html\r\n.pas\r\n.txt\r\n";

// Scripted answers plus font and colour dialogs that answer when told to,
// and remember what they were started with.
class OptionUi : public test::ScriptedUi {
public:
    std::optional<QFont> font;
    std::optional<QColor> colour;
    QList<QFont> fontsOffered;
    QList<QColor> coloursOffered;

    bool chooseFont(QWidget*, QFont& f, QColor&) override
    {
        fontsOffered.append(f);
        if (!font)
            return false;
        f = *font;
        return true;
    }
    bool chooseColor(QWidget*, QColor& c) override
    {
        coloursOffered.append(c);
        if (!colour)
            return false;
        c = *colour;
        return true;
    }
};

struct OptionDriver {
    OptionUi& optionUi;
    OptionsDialog*& dlg;

    // Runs `command`, which shows the dialog modal; `inside` works it, then OK
    // or Cancel closes it. A dialog left open fails the test instead of hanging.
    void run(const std::function<void()>& command, const std::function<void()>& inside, bool ok)
    {
        bool ran = false;
        QTimer::singleShot(0, dlg, [&] {
            ran = true;
            inside();
            (ok ? dlg->btnOk : dlg->btnCancel)->click();
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, dlg, [&] {
            ADD_FAILURE() << "the dialog did not close";
            dlg->QDialog::done(QDialog::Rejected);
        });
        guard.start(10000);
        command();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(dlg->isVisible());
    }
    QStringList listTexts() const
    {
        QStringList texts;
        for (int i = 0; i < dlg->lbExt->count(); ++i)
            texts << dlg->lbExt->item(i)->text();
        return texts;
    }
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
    // Changes every control of the three pages away from the defaults.
    void changeEverything()
    {
        optionUi.font = QFont(QStringLiteral("Courier"), 15);
        optionUi.colour = QColor(1, 2, 3);
        dlg->btnFont->click();
        dlg->btnBak->click();
        dlg->btnPFont->click();
        dlg->btnVFont->click();
        dlg->chFCursol->click();
        dlg->spnTab->setValue(4);
        dlg->spnMojiMax->setValue(100);
        dlg->spnUpperMargin->setValue(1);
        dlg->spnLeftMargin->setValue(2);
        dlg->spnLineMargin->setValue(3);
        dlg->spnRowMax->setValue(4);
        dlg->spnColMax->setValue(5);
        dlg->chNewTagwright->click();
        dlg->edExt->setText(QStringLiteral("md"));
        dlg->btnAdd->click();
        dlg->rbMaxCol->click();
        dlg->trackBar->setValue(40);
        dlg->edVFont->setText(QStringLiteral("Mono"));
        dlg->spnVFontSize->setValue(20);
        dlg->cbDefaultEncoding->setCurrentIndex(dlg->cbDefaultEncoding->findText(QStringLiteral("UTF-8")));
        dlg->pgOption->setCurrentWidget(dlg->shGroup);
    }
};

} // namespace tw::test
