/*
 * Runs the find and replace dialogs the way a user would and checks what comes back. A test passes
 * a driver callback to executeSearchDialog or executeReplaceDialog; the driver receives the dialog
 * and queues a zero-delay timer, which fills in fields or closes the dialog once the event loop
 * runs. Results are read from the reference arguments (texts and option bits) and, where storage
 * matters, by loading the SearchStore again. The store works on an ini file in a temporary
 * directory, so the tests share no history.
 */
#include "search/SearchDialogs.h"

#include "search/SearchBuffer.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace tw;

namespace {

// GoogleTest builds a new fixture for each test, so every test begins with an empty directory and
// no ini file.
class SearchDialogs : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against an
    // unusable path.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Only names the file. It does not exist until something saves, which CancelStoresNothing
    // relies on.
    QString path() const { return dir.filePath(QStringLiteral("search.ini")); }

    // Writes the starting state through a temporary store that is gone before the test opens its
    // own on the same path.
    void seed(const SearchStore::Options& o, const QStringList& search, const QStringList& replace)
    {
        SearchStore(path()).save(o, search, &replace);
    }

    // Sets the fields when the dialog is shown, then closes it with `result`
    // the way its buttons would (by clicking them).
    static DialogDriver closeWith(std::function<void(FindDialog&)> fill, const char* buttonName)
    {
        // Captures by value because the driver outlives this call. Only the pointer in buttonName
        // is copied, so pass a string literal or something else that lives as long.
        return [fill, buttonName](QDialog& d) {
            // The zero timer defers the work until the event loop runs, after the driver has
            // returned. With the dialog as context object, the call is dropped if the dialog is
            // destroyed first.
            QTimer::singleShot(0, &d, [&d, fill, buttonName] {
                // The cast is unchecked, so this driver fits only FindDialog and classes derived
                // from it, such as ReplaceDialog.
                auto& form = static_cast<FindDialog&>(d);
                if (fill)
                    fill(form);
                auto* b = d.findChild<QPushButton*>(QString::fromLatin1(buttonName));
                if (!b) {
                    // ADD_FAILURE records the failure but does not leave the function, so the
                    // return below is what keeps the null button from being clicked.
                    ADD_FAILURE() << "no button " << buttonName;
                    d.reject(); // never leave the test hanging in exec()
                    return;
                }
                b->click();
            });
        };
    }

    // Deletes the directory and the ini file in it when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(SearchDialogs, ControlsCarryTheirNamesAndCaptions)
{
    ReplaceDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("置換"));
    EXPECT_EQ(FindDialog().windowTitle(), QStringLiteral("検索"));
    // QFont reports the requested family, so this holds even where the font is not installed.
    EXPECT_EQ(d.font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(d.font().pixelSize(), 12);
    // The object names matter beyond this test, since drivers find controls by them. The ampersand
    // marks the shortcut key and is part of text().
    const std::pair<const char*, QString> boxes[] = {
        {"chkMatchCase", QStringLiteral("大/小文字の区別(&C)")},
        {"chkWholeWord", QStringLiteral("単語単位で探す(&W)")},
        {"chkNoMatchZenkaku", QStringLiteral("全角・半角を区別しない(&Z)")},
        {"chkIncludeCRLF", QStringLiteral("改行・スペースを無視(&L)")},
        {"chkReplaceConfirm", QStringLiteral("置換え動作の確認(&P)")},
    };
    for (const auto& [name, caption] : boxes) {
        auto* box = d.findChild<QCheckBox*>(QString::fromLatin1(name));
        ASSERT_NE(box, nullptr) << name;
        EXPECT_EQ(box->text(), caption) << name;
    }
    for (const char* name : {"ComboBox1", "ComboBox2"}) {
        auto* combo = d.findChild<QComboBox*>(QString::fromLatin1(name));
        ASSERT_NE(combo, nullptr) << name;
        EXPECT_TRUE(combo->isEditable()) << name;
    }
    auto* group = d.findChild<QGroupBox*>(QStringLiteral("RadioGroup1"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QStringLiteral(" 検索方向 "));
    const auto radios = group->findChildren<QRadioButton*>();
    // Must be fatal, because the lines below index both entries. Their order is the order in the
    // group: backward first, then forward.
    ASSERT_EQ(radios.size(), 2);
    EXPECT_EQ(radios[0]->text(), QStringLiteral("後方(&B)"));
    EXPECT_EQ(radios[1]->text(), QStringLiteral("前方(&D)"));
    for (const char* name : {"btnOK", "btnAll"})
        EXPECT_NE(d.findChild<QPushButton*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(d.btnAll->text(), QStringLiteral("すべて置換(&A)"));
}

TEST_F(SearchDialogs, ReplaceDialogShowsStoredStateAndFreshReplaceBox)
{
    // The options run match case, whole word, ignore width, skip blanks, direction. The last value
    // 0 selects backward, and 1 selects forward.
    seed({true, false, true, false, 0}, {QStringLiteral("新しい"), QStringLiteral("古い")}, {QStringLiteral("置換1")});
    SearchStore store(path());
    // Shows that the driver ran; otherwise its expectations could be skipped without a failure.
    bool seen = false;
    QString s, r;
    // Starts with all bits set so that clearing to 0 is visible.
    quint16 opts = 0xFFFF;
    const bool ok = executeReplaceDialog(nullptr, store, s, r, opts, [&](QDialog& dialog) {
        auto& d = static_cast<ReplaceDialog&>(dialog);
        seen = true;
        EXPECT_TRUE(d.chkMatchCase->isChecked());
        EXPECT_FALSE(d.chkWholeWord->isChecked());
        EXPECT_TRUE(d.chkNoMatchZenkaku->isChecked());
        EXPECT_FALSE(d.chkIncludeCRLF->isChecked());
        EXPECT_TRUE(d.rbBackward->isChecked());
        EXPECT_EQ(d.searchTextBox->currentText(), QStringLiteral("新しい"));
        EXPECT_EQ(d.searchTextBox->count(), 2);
        // The history is offered in the list, which holds one entry, but the edit field starts
        // empty, unlike the search box, which shows its newest entry.
        EXPECT_EQ(d.replaceTextBox->currentText(), QString());
        EXPECT_EQ(d.replaceTextBox->count(), 1);
        EXPECT_TRUE(d.chkReplaceConfirm->isChecked());
        d.chkReplaceConfirm->setChecked(false);
        QTimer::singleShot(0, &d, [&d] { d.reject(); });
    });
    EXPECT_TRUE(seen);
    EXPECT_FALSE(ok);
    // Outputs are cleared even when the dialog is cancelled.
    EXPECT_EQ(opts, 0);

    // The confirmation box is not remembered: checked again on the next run.
    executeReplaceDialog(nullptr, store, s, r, opts, [](QDialog& dialog) {
        EXPECT_TRUE(static_cast<ReplaceDialog&>(dialog).chkReplaceConfirm->isChecked());
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
    });
}

TEST_F(SearchDialogs, FindOkReturnsTextOptionsAndStoresThem)
{
    seed({}, {QStringLiteral("古い")}, {QStringLiteral("置換1")});
    SearchStore store(path());
    QString text = QStringLiteral("stale");
    quint16 opts = 0;
    const bool ok = executeSearchDialog(nullptr, store, text, opts,
                                        closeWith(
                                            [](FindDialog& d) {
                                                EXPECT_TRUE(d.rbForward->isChecked());
                                                d.searchTextBox->setEditText(QStringLiteral("探す"));
                                                d.chkWholeWord->setChecked(true);
                                                d.chkIncludeCRLF->setChecked(true);
                                            },
                                            "btnOK"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(text, QStringLiteral("探す"));
    // The single box chkIncludeCRLF yields two bits, SearchSkipLineBreaks and SearchSkipBlanks.
    EXPECT_EQ(opts, SearchForward | SearchWholeWord | SearchSkipLineBreaks | SearchSkipBlanks);

    SearchStore::Options o;
    QStringList s, r;
    store.load(o, s, r);
    EXPECT_EQ(o, (SearchStore::Options{false, true, false, true, 1}));
    // The new text goes in front of the older one.
    EXPECT_EQ(s, (QStringList{QStringLiteral("探す"), QStringLiteral("古い")}));
    // A find run leaves the stored replace history as it was.
    EXPECT_EQ(r, QStringList{QStringLiteral("置換1")});
}

TEST_F(SearchDialogs, EmptyTextsReturnFalseButOkStillStores)
{
    SearchStore store(path());
    QString s = QStringLiteral("stale"), r = QStringLiteral("stale");
    quint16 opts = 0x1FF;
    EXPECT_FALSE(executeSearchDialog(nullptr, store, s, opts,
                                     closeWith(
                                         [](FindDialog& d) {
                                             d.searchTextBox->setEditText(QString());
                                             d.chkMatchCase->setChecked(true);
                                         },
                                         "btnOK")));
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(opts, 0);
    SearchStore::Options o;
    QStringList sh, rh;
    store.load(o, sh, rh);
    // The options are saved although the call returned false, while the empty text is not added to
    // the history.
    EXPECT_TRUE(o.matchCase);
    EXPECT_TRUE(sh.isEmpty());

    // Replacing by nothing is not possible, but the search text is remembered.
    EXPECT_FALSE(executeReplaceDialog(
        nullptr, store, s, r, opts,
        closeWith([](FindDialog& d) { d.searchTextBox->setEditText(QStringLiteral("abc")); }, "btnOK")));
    // Both outputs are empty although "abc" was typed; it survives only in the stored history.
    EXPECT_TRUE(s.isEmpty());
    EXPECT_TRUE(r.isEmpty());
    store.load(o, sh, rh);
    EXPECT_EQ(sh, QStringList{QStringLiteral("abc")});
    EXPECT_TRUE(rh.isEmpty());
}

TEST_F(SearchDialogs, ReplaceResultsCarryTheirBits)
{
    struct Case {
        const char* button;
        bool confirm;
        quint16 expected;
    };
    // The button picks SearchReplace or SearchReplaceAll, never both, and the check box adds its
    // bit independently. For example, btnAll with confirm true gives forward, replace all and
    // confirm, without SearchReplace.
    const Case cases[] = {
        {"btnOK", true, SearchForward | SearchReplace | SearchReplaceConfirm},
        {"btnOK", false, SearchForward | SearchReplace},
        {"btnAll", false, SearchForward | SearchReplaceAll},
        {"btnAll", true, SearchForward | SearchReplaceAll | SearchReplaceConfirm},
    };
    SearchStore store(path());
    for (const Case& c : cases) {
        QString s, r;
        quint16 opts = 0;
        const bool ok = executeReplaceDialog(nullptr, store, s, r, opts,
                                             closeWith(
                                                 [&c](FindDialog& d) {
                                                     auto& rd = static_cast<ReplaceDialog&>(d);
                                                     rd.searchTextBox->setEditText(QStringLiteral("前"));
                                                     rd.replaceTextBox->setEditText(QStringLiteral("後"));
                                                     rd.chkReplaceConfirm->setChecked(c.confirm);
                                                 },
                                                 c.button));
        ASSERT_TRUE(ok) << c.button;
        EXPECT_EQ(s, QStringLiteral("前"));
        EXPECT_EQ(r, QStringLiteral("後"));
        EXPECT_EQ(opts, c.expected) << c.button << ' ' << c.confirm;
    }
    SearchStore::Options o;
    QStringList sh, rh;
    store.load(o, sh, rh);
    // Four rounds through one store with the same texts leave one entry in each list, so repeats
    // are not added again.
    EXPECT_EQ(sh, QStringList{QStringLiteral("前")});
    EXPECT_EQ(rh, QStringList{QStringLiteral("後")});
}

TEST_F(SearchDialogs, CancelStoresNothing)
{
    SearchStore store(path());
    QString s, r;
    quint16 opts = 0;
    // Touches only FindDialog members, so the same function serves both dialogs.
    const auto fill = [](FindDialog& d) {
        d.searchTextBox->setEditText(QStringLiteral("捨てる"));
        d.chkMatchCase->setChecked(true);
        d.rbBackward->setChecked(true);
    };
    EXPECT_FALSE(executeSearchDialog(nullptr, store, s, opts, closeWith(fill, "btnCancel")));
    EXPECT_FALSE(executeReplaceDialog(nullptr, store, s, r, opts, closeWith(fill, "btnCancel")));
    // Neither opening the store nor cancelling either dialog may create the file.
    EXPECT_FALSE(QFileInfo::exists(path()));
}

} // namespace
