/*
 * Runs the program's dialogs and drawn icons for real and compares what they show and return with
 * expected values, mostly from tables of cases. A modal call blocks until its dialog ends, so a
 * test arms a polling timer with whenModal first and makes the call second. The timer fires inside
 * the dialog's own event loop, copies what the dialog shows into a local record and answers or
 * closes it; the checks on that record and on the returned answer follow once the call is back.
 * The open dialog's tests share a temporary folder of sample files. The timers are children of
 * qApp, so a QApplication must exist before the tests run.
 */
#include "app/AboutBox.h"
#include "app/Icons.h"
#include "app/QtTranslations.h"
#include "app/QtUiServices.h"
#include "app/TextFileDialogs.h"
#include "editor/FontSubstitutes.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

// Failures show the text, not its UTF-16 units.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
// GoogleTest finds PrintTo by argument-dependent lookup, so the overload has to sit in the
// namespace QString lives in. The two macros open and close that namespace when Qt is built with
// one and expand to nothing otherwise.
QT_END_NAMESPACE

using namespace tw;

namespace {

// Waits in the event loop (no sleeping) for a condition.
bool waitUntil(const std::function<bool()>& condition)
{
    // Returns true as soon as the condition holds and false after 5000 ms. Callers that ignore the
    // result rely on a later comparison to notice that the wait ran out.
    return QTest::qWaitFor(condition, 5000);
}

// Runs `action` on the modal dialog of type W as soon as it is up. Modal
// dialogs run their own event loop, so the test acts from a timer inside it.
// Stops looking after a few seconds, so that a watcher whose dialog never
// came cannot act on a later test's dialog.
//
// Waits use QTest::qWaitFor, the loop behind QTRY_*: QTRY_* report their
// failures to QTest's log, which GoogleTest never reads, so a failing QTRY
// check here would pass.
template <class W>
QPointer<QTimer> whenModal(std::function<void(W*)> action)
{
    // Owned by qApp, as the caller has no scope that spans the dialog; both ways out of the slot
    // also delete it early.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    // The slot's lambda is not mutable, so a plain int captured by value could not be counted up;
    // the shared pointer lets the count change while the capture itself stays const.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, action] {
        // A modal widget of another type casts to null and counts as a miss, so the watch goes on.
        // The cast accepts derived classes: with W = QDialog a message box or a file dialog
        // matches too.
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            // Stopped before the action runs, because an action may wait in a nested event loop. A
            // timer still ticking there would find the same dialog again and run the action a
            // second time.
            timer->stop();
            timer->deleteLater();
            action(w);
            return;
        }
        // At 10 ms a tick, the 501st miss ends the watch after about five seconds. Nothing is
        // reported here; the test sees it by its record staying empty.
        if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    // The QPointer turns null once the timer has deleted itself, so a caller can call the watch
    // off with delete on its data whether or not it has fired: deleting null does nothing.
    return timer;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE needs a function returning void and leaves only this function. When the file
    // cannot be opened, the failure is recorded and the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Two bytes for each of the three characters, six in all. The preview cases count on that: left(2)
// is the whole first character, and one byte of it is half a character.
const QByteArray kNihongo("\x93\xfa\x96\x7b\x8c\xea"); // 日本語 in Shift-JIS

// ---------------------------------------------------------------------------
// Message boxes

enum class Act { ClickOk, ClickYes, ClickNo, ClickAll, Escape, CloseBox, Enter };

// One message to put up: the arguments of the call, what the box must show for them, the act that
// ends it and the answer that must come back. `escapeAnswer` may be an answer the box has no
// button for.
struct MessageCase {
    const char* name;
    MsgKind kind;
    MsgButtons buttons;
    MsgAnswer defaultAnswer;
    MsgAnswer escapeAnswer;
    QString title;
    QMessageBox::Icon icon;
    QStringList buttonTexts; // sorted
    QString defaultText;
    Act act;
    MsgAnswer expected;
};

// A copy of what the box showed, since the checks run after the call has returned. `shown` tells a
// box that never came from one whose texts are empty.
struct SeenBox {
    bool shown = false;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttonTexts;
    QString defaultText;
    QString text;
};

// The texts carry their mnemonics because they are compared whole with what the buttons hold. Acts
// that click no button give an empty string.
QString buttonTextFor(Act act)
{
    switch (act) {
    case Act::ClickOk: return QStringLiteral("OK");
    case Act::ClickYes: return QStringLiteral("はい(&Y)");
    case Act::ClickNo: return QStringLiteral("いいえ(&N)");
    case Act::ClickAll: return QStringLiteral("すべて(&A)");
    default: return {};
    }
}

// Records what the box shows, then answers it as the case says.
void recordAndAnswer(SeenBox& seen, Act act)
{
    // `act` is copied because this function returns before the timer first fires. `seen` is held
    // by reference, so it has to live until the box has been answered.
    whenModal<QMessageBox>([&seen, act](QMessageBox* box) {
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        seen.text = box->text();
        for (QAbstractButton* b : box->buttons())
            seen.buttonTexts.append(b->text());
        // Sorted so that the order in which the box keeps its buttons does not matter; the
        // expected lists go through sorted() for the same reason.
        seen.buttonTexts.sort();
        // A box without a default button records an empty string, so the comparison fails with a
        // readable text instead of a null pointer being followed.
        seen.defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        switch (act) {
        case Act::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
        case Act::CloseBox: box->close(); break;
        case Act::Enter: QTest::keyClick(box, Qt::Key_Return); break;
        default:
            for (QAbstractButton* b : box->buttons())
                if (b->text() == buttonTextFor(act)) {
                    // Leaves at once after the click; going on would reach the failure below
                    // although the button was found.
                    b->click();
                    return;
                }
            // With no button to click, the box would keep its event loop running and the test
            // would hang. done(-1) ends it after the failure is recorded.
            ADD_FAILURE() << "no button " << buttonTextFor(act).toStdString();
            box->done(-1);
        }
    });
}

// Takes its list by value, so an expected list can be sorted in the middle of an expression
// without changing the caller's copy.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

TEST(QtUiServicesMessage, KindsButtonsAndAnswers)
{
    // Has to be set before the boxes come up: the rows of kind Plain expect the application's name
    // as their title, where the other kinds expect a word for the kind.
    QCoreApplication::setApplicationName(QStringLiteral("Tagwright"));
    const QString ok = QStringLiteral("OK"), yes = QStringLiteral("はい(&Y)"), no = QStringLiteral("いいえ(&N)"),
                  abort = QStringLiteral("中止(&A)"), cancel = QStringLiteral("キャンセル"),
                  all = QStringLiteral("すべて(&A)");
    using K = MsgKind;
    using B = MsgButtons;
    using A = MsgAnswer;
    // Default and escape answers mostly differ within a row, so that a mix-up shows. In "error
    // enter on default no" Enter must give No while Esc would give Abort. In "plain esc to no" the
    // box does have a cancel button, yet Esc must return the No the caller asked for, not Cancel.
    const MessageCase cases[] = {
        {"warning ok",
         K::Warning,
         B::Ok,
         A::Ok,
         A::Ok,
         QStringLiteral("警告"),
         QMessageBox::Warning,
         {ok},
         ok,
         Act::ClickOk,
         A::Ok},
        {"information esc",
         K::Information,
         B::Ok,
         A::Ok,
         A::Ok,
         QStringLiteral("情報"),
         QMessageBox::Information,
         {ok},
         ok,
         Act::Escape,
         A::Ok},
        {"confirm click no", K::Confirmation, B::YesNo, A::Yes, A::No, QStringLiteral("確認"), QMessageBox::Question,
         sorted({yes, no}), yes, Act::ClickNo, A::No},
        {"confirm default no, enter", K::Confirmation, B::YesNo, A::No, A::No, QStringLiteral("確認"),
         QMessageBox::Question, sorted({yes, no}), no, Act::Enter, A::No},
        // Esc must not fall back on the No button Qt would pick by itself.
        {"esc answer without a button", K::Confirmation, B::YesNo, A::Yes, A::Cancel, QStringLiteral("確認"),
         QMessageBox::Question, sorted({yes, no}), yes, Act::Escape, A::Cancel},
        {"close box answer without a button", K::Warning, B::YesNo, A::Yes, A::Cancel, QStringLiteral("警告"),
         QMessageBox::Warning, sorted({yes, no}), yes, Act::CloseBox, A::Cancel},
        {"error abort on esc", K::Error, B::YesNoAbort, A::Yes, A::Abort, QStringLiteral("エラー"),
         QMessageBox::Critical, sorted({yes, no, abort}), yes, Act::Escape, A::Abort},
        // The save question: Esc and the close box keep the text.
        {"save question close box", K::Information, B::YesNoAbort, A::Yes, A::Abort, QStringLiteral("情報"),
         QMessageBox::Information, sorted({yes, no, abort}), yes, Act::CloseBox, A::Abort},
        {"error enter on default no", K::Error, B::YesNoAbort, A::No, A::Abort, QStringLiteral("エラー"),
         QMessageBox::Critical, sorted({yes, no, abort}), no, Act::Enter, A::No},
        {"plain all", K::Plain, B::YesNoCancelAll, A::All, A::Cancel, QStringLiteral("Tagwright"), QMessageBox::NoIcon,
         sorted({yes, no, cancel, all}), all, Act::ClickAll, A::All},
        {"plain close box", K::Plain, B::YesNoCancelAll, A::Yes, A::Cancel, QStringLiteral("Tagwright"),
         QMessageBox::NoIcon, sorted({yes, no, cancel, all}), yes, Act::CloseBox, A::Cancel},
        {"plain esc to no", K::Plain, B::YesNoCancelAll, A::Yes, A::No, QStringLiteral("Tagwright"),
         QMessageBox::NoIcon, sorted({yes, no, cancel, all}), yes, Act::Escape, A::No},
    };
    QtUiServices ui;
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox seen;
        // Armed before the call, which does not return until the box is answered.
        recordAndAnswer(seen, c.act);
        const MsgAnswer answer =
            ui.message(nullptr, QStringLiteral("保存しますか？"), c.kind, c.buttons, c.defaultAnswer, c.escapeAnswer);
        // Fatal, because without a box the record holds only its initial values and the
        // comparisons below would just add noise.
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, QStringLiteral("保存しますか？"));
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttonTexts, c.buttonTexts);
        EXPECT_EQ(seen.defaultText, c.defaultText);
        EXPECT_EQ(answer, c.expected);
    }
}

TEST(QtUiServicesMessage, ErrorIsACriticalBoxWithOk)
{
    QtUiServices ui;
    SeenBox seen;
    // The click on OK only lets the call return; what is tested is the record of the box.
    recordAndAnswer(seen, Act::ClickOk);
    ui.error(nullptr, QStringLiteral("書き込めません。"));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("エラー"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttonTexts, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(seen.text, QStringLiteral("書き込めません。"));
}

// The list a conversion shows is to be read before answering: it stands
// open under the text from the start, and the details button answers nothing.
TEST(QtUiServicesMessage, AListIsShownOpenUnderTheText)
{
    QtUiServices ui;
    bool shown = false;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        shown = true;
        EXPECT_EQ(box->text(), QStringLiteral("変換しますか？"));
        EXPECT_EQ(box->detailedText(), QStringLiteral("1行 1桁  €"));
        // QMessageBox keeps its detailed text in a QTextEdit that is hidden until the details
        // button unfolds it. Being visible here, before any click, means the list was unfolded for
        // the user.
        const auto* list = box->findChild<QTextEdit*>();
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isVisible());
        for (QAbstractButton* b : box->buttons()) {
            // Chosen by role, so the details button, which has a different role, is passed over
            // and the box is ended by its No button.
            if (box->buttonRole(b) == QMessageBox::NoRole)
                b->click();
        }
    });
    // Default and escape answer are both Yes, so a No can only have come from the click on the No
    // button.
    const MsgAnswer answer =
        ui.messageWithList(nullptr, QStringLiteral("変換しますか？"), QStringLiteral("1行 1桁  €"),
                           MsgKind::Confirmation, MsgButtons::YesNo, MsgAnswer::Yes, MsgAnswer::Yes);
    EXPECT_TRUE(shown);
    EXPECT_EQ(answer, MsgAnswer::No);
}

// ---------------------------------------------------------------------------
// The font dialog

TEST(QtUiServicesFont, StartsOnTheFaceInUseOffersGridFacesAndOkChangesNothing)
{
    // The editor's design font: a stored name that no installed face has.
    QFont fixedSys(QStringLiteral("FixedSys"));
    // A font set in pixels reports -1 as its point size, and the other way round. That is how the
    // checks below can tell a font left alone from one that was written back in points.
    fixedSys.setPixelSize(12);
    // QFontInfo names the face that font matching really picked, not the name asked for. If a face
    // called FixedSys were installed the two would be equal, and the cases about keeping a stored
    // name would prove nothing, hence the assertion.
    const QString real = QFontInfo(fixedSys).family();
    ASSERT_NE(real, QStringLiteral("FixedSys"));
    // A face that must not be offered. Its failing fitsTheGrid is checked first, as its absence
    // from the list would otherwise mean nothing.
    const QString proportional = QFontInfo(QFont(QStringLiteral("Sans Serif"))).family();
    ASSERT_FALSE(fitsTheGrid(QFont(proportional)));

    // `change` acts on the open dialog's list and size field, `accept` picks OK or cancel, and
    // `check` looks at the font that comes back.
    struct Case {
        const char* name;
        std::function<void(QListWidget*, QSpinBox*)> change;
        bool accept;
        std::function<void(const QFont&)> check;
    } cases[] = {
        {"OK without a change", [](QListWidget*, QSpinBox*) {}, true,
         [&](const QFont& f) {
             EXPECT_EQ(f.family(), QStringLiteral("FixedSys"));
             // Still in pixels: a dialog that wrote its size field back without a change would
             // have set points and left pixelSize() at -1.
             EXPECT_EQ(f.pixelSize(), 12);
         }},
        {"another size keeps the stored name", [](QListWidget*, QSpinBox* size) { size->setValue(14); }, true,
         [&](const QFont& f) {
             // Only the size was touched, so the name must stay the stored one and not become the
             // installed face that the list had marked.
             EXPECT_EQ(f.family(), QStringLiteral("FixedSys"));
             EXPECT_EQ(f.pointSize(), 14);
         }},
        {"another face",
         [&](QListWidget* list, QSpinBox*) { list->setCurrentRow(list->item(0)->text() == real ? 1 : 0); }, true,
         [&](const QFont& f) {
             EXPECT_NE(f.family(), QStringLiteral("FixedSys"));
             EXPECT_TRUE(fitsTheGrid(f));
         }},
        {"cancel", [](QListWidget*, QSpinBox* size) { size->setValue(20); }, false,
         [&](const QFont& f) { EXPECT_EQ(f, fixedSys); }},
    };
    QtUiServices ui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        whenModal<QDialog>([&](QDialog* d) {
            seen = true;
            auto* list = d->findChild<QListWidget*>(QStringLiteral("lstFamily"));
            auto* size = d->findChild<QSpinBox*>(QStringLiteral("spnSize"));
            // The case "another face" needs a second row: it takes row 0, or row 1 when row 0
            // already holds the face in use.
            if (!list || !size || list->count() < 2) {
                ADD_FAILURE() << "not the grid font dialog";
                // Without an end to the dialog, chooseFont would not return and the failure just
                // recorded would not be seen.
                d->accept();
                return;
            }
            ASSERT_TRUE(list->currentItem());
            EXPECT_EQ(list->currentItem()->text(), real) << "starts on the face behind the stored name";
            // The field counts in points while the font is stored in pixels, so the expected value
            // comes from QFontInfo. At 96 dots per inch, for instance, 12 pixels are 12 × 72 / 96
            // = 9 points.
            EXPECT_EQ(size->value(), QFontInfo(fixedSys).pointSize());
            for (int i = 0; i < list->count(); ++i)
                EXPECT_NE(list->item(i)->text(), proportional) << "a proportional face is offered";
            c.change(list, size);
            if (c.accept)
                d->accept();
            else
                d->reject();
        });
        // chooseFont changes its arguments in place, so each case gets fresh copies and fixedSys
        // stays the value to compare with.
        QFont font = fixedSys;
        QColor colour(Qt::red);
        EXPECT_EQ(ui.chooseFont(nullptr, font, colour), c.accept);
        EXPECT_TRUE(seen);
        // No case touches a colour, so it must come back as it went in, after OK as well as after
        // cancel.
        EXPECT_EQ(colour, QColor(Qt::red));
        c.check(font);
    }
}

// ---------------------------------------------------------------------------
// The preview's reading rule

TEST(PreviewText, ReadsTheStartOfTheFileOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray sixty;
    for (int i = 1; i <= 60; ++i)
        sixty += "line " + QByteArray::number(i) + "\n";

    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        {"shift-jis and windows line ends", kNihongo + "\r\nabc\r\n", QStringLiteral("日本語\nabc\n")},
        {"fifty lines at most", sixty, QString::fromLatin1(sixty.left(sixty.indexOf("line 51") - 1))},
        {"eight kilobytes at most", QByteArray(10000, 'a'), QString(8192, QLatin1Char('a'))},
        // The cut would leave the lead byte of 日 alone: it is dropped rather
        // than shown as a bad character.
        {"cut before a split character", QByteArray(8191, 'a') + kNihongo, QString(8191, QLatin1Char('a'))},
        {"cut after a whole character", QByteArray(8190, 'a') + kNihongo,
         QString(8190, QLatin1Char('a')) + QStringLiteral("日")},
        {"whole file of exactly the limit ending in a character", QByteArray(8190, 'a') + kNihongo.left(2),
         QString(8190, QLatin1Char('a')) + QStringLiteral("日")},
        {"empty file", QByteArray(), QString()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each case, f0.txt, f1.txt and so on, so no case can read what an earlier
        // one wrote.
        const QString path = dir.filePath(QStringLiteral("f%1.txt").arg(n++));
        writeFile(path, c.bytes);
        EXPECT_EQ(previewText(path), c.expected);
    }
    // A folder and a missing file have no text to read; both give an empty preview and not an
    // error.
    EXPECT_EQ(previewText(dir.path()), QString());
    EXPECT_EQ(previewText(dir.filePath(QStringLiteral("missing.txt"))), QString());
}

// ---------------------------------------------------------------------------
// The open dialog

class OpenDialogTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no dialog is opened on a
    // folder that is not complete.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeFile(dir.filePath(QStringLiteral("sjis.txt")), kNihongo + " line 1\r\n" + QByteArray(10, 'x'));
        // Longer than the 8192 bytes the preview reads, so that the cut shows in the dialog as
        // well.
        writeFile(dir.filePath(QStringLiteral("big.txt")), QByteArray(20000, 'b'));
        writeFile(dir.filePath(QStringLiteral("page.html")), "<p>");
        writeFile(dir.filePath(QStringLiteral("Makefile")), "all:");
        // A folder with a text file's name: the preview has to go by what the entry is, not by its
        // extension.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub.txt")));
        dialog.setInitialDir(dir.path());
        // Pairs of label and pattern divided by bars. Types are counted from 1, so index 2 is the
        // one that shows all files.
        dialog.setFilter(QStringLiteral("テキスト|*.txt|すべて|*"));
    }

    // Declared before the dialog and so destroyed after it; the folder is removed from disk only
    // when the dialog is gone.
    QTemporaryDir dir;
    TextOpenDialog dialog;
};

QString firstLine(const QString& text)
{
    // Gives the whole text when it holds no line end.
    return text.section(QLatin1Char('\n'), 0, 0);
}

TEST_F(OpenDialogTest, PreviewFollowsTheFileInTheList)
{
    struct Seen {
        bool hasPreview = false;
        QString sjis, big, folder;
    } seen;
    const QString path = dir.path();
    whenModal<QFileDialog>([&seen, path](QFileDialog* d) {
        // "Preview" is the program's own field. "listView" and "fileNameEdit", used here and
        // below, are the names inside Qt's own file dialog, so these tests need that dialog and
        // not the platform's.
        auto* preview = d->findChild<QPlainTextEdit*>(QStringLiteral("Preview"));
        auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
        seen.hasPreview = preview && preview->isReadOnly();
        if (!preview || !list) {
            d->reject();
            return;
        }
        // As a click in the list does: the current file changes.
        auto makeCurrent = [list](const QString& name) {
            // The dialog's file model fills in the background, so a row may not be there yet. The
            // condition does the work itself: it is run again until the name turns up, selects
            // that row and ends the wait.
            waitUntil([&] {
                const QModelIndex root = list->rootIndex();
                for (int r = 0; r < list->model()->rowCount(root); ++r)
                    if (list->model()->index(r, 0, root).data().toString() == name) {
                        list->setCurrentIndex(list->model()->index(r, 0, root));
                        return true;
                    }
                return false;
            });
        };
        // The order of the three entries matters, because each wait must be false until its own
        // preview is up: from empty to some text, then to text starting with b, then back to
        // empty.
        makeCurrent(QStringLiteral("sjis.txt"));
        waitUntil([&] { return !preview->toPlainText().isEmpty(); });
        seen.sjis = preview->toPlainText();
        makeCurrent(QStringLiteral("big.txt"));
        waitUntil([&] { return preview->toPlainText().startsWith(QLatin1Char('b')); });
        seen.big = preview->toPlainText();
        makeCurrent(QStringLiteral("sub.txt"));
        waitUntil([&] { return preview->toPlainText().isEmpty(); });
        seen.folder = preview->toPlainText();
        d->reject();
    });
    EXPECT_FALSE(dialog.execute(nullptr));
    EXPECT_TRUE(seen.hasPreview);
    EXPECT_EQ(firstLine(seen.sjis), QStringLiteral("日本語 line 1"));
    EXPECT_EQ(seen.big, QString(8192, QLatin1Char('b')));
    EXPECT_EQ(seen.folder, QString());
}

TEST_F(OpenDialogTest, PreviewShowsAProposedOrTypedName)
{
    dialog.setFileName(dir.filePath(QStringLiteral("sjis.txt")));
    struct Seen {
        QString proposed, typed;
    } seen;
    whenModal<QFileDialog>([&seen](QFileDialog* d) {
        auto* preview = d->findChild<QPlainTextEdit*>(QStringLiteral("Preview"));
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!preview || !edit) {
            ADD_FAILURE() << "no preview or name field";
            d->reject();
            return;
        }
        // Read without waiting: the preview has to show the proposed file as soon as the dialog is
        // up, before anything is clicked or typed.
        seen.proposed = preview->toPlainText();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("page.html"));
        // The name arrives key by key, and a part of it such as "page.h" names no file in the
        // folder. Waiting for the final text passes over these states.
        waitUntil([&] { return preview->toPlainText() == QStringLiteral("<p>"); });
        seen.typed = preview->toPlainText();
        d->reject();
    });
    EXPECT_FALSE(dialog.execute(nullptr));
    EXPECT_EQ(firstLine(seen.proposed), QStringLiteral("日本語 line 1"));
    EXPECT_EQ(seen.typed, QStringLiteral("<p>"));
}

// Accepts the dialog with `typed` in its name field, as if typed there;
// `before` may look at the dialog or change it first.
void acceptWithName(const QString& typed, std::function<void(QFileDialog*)> before = {})
{
    // Both values are captured by copy, since acceptWithName returns before the dialog exists.
    whenModal<QFileDialog>([typed, before](QFileDialog* d) {
        if (before)
            before(d);
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            ADD_FAILURE() << "no name field";
            d->reject();
            return;
        }
        // Type as a user would: into the focused field of the shown folder.
        // Without focus the dialog rewrites the field from its list.
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
        // (The folder must show a file of the chosen type for this wait to
        // end early.)
        waitUntil([list] { return list && list->model()->rowCount(list->rootIndex()) > 0; });
        edit->setFocus();
        EXPECT_TRUE(waitUntil([edit] { return edit->hasFocus(); }));
        // Selects a name the dialog may have proposed, so that typing replaces it and does not add
        // to it.
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // A question from the dialog (file not found...) would otherwise
        // block accept() for good.
        QPointer<QTimer> guard = whenModal<QMessageBox>([](QMessageBox* box) {
            ADD_FAILURE() << "the dialog asked: " << box->text().toStdString();
            box->reject();
        });
        static_cast<QDialog*>(d)->accept(); // QFileDialog hides it; the override still runs
        // Ends the watch for questions here, so that it cannot answer a message box that comes
        // later; it is null when the watch has already fired.
        delete guard.data();
        // Still visible means that accept() turned the name down. Rejecting makes execute() return
        // false, so the caller's assertion fails and the test does not hang.
        if (d->isVisible()) {
            ADD_FAILURE() << "dialog refused " << typed.toStdString();
            d->reject();
        }
    });
}

TEST_F(OpenDialogTest, DefaultExtensionOnlyForANameThatIsMissing)
{
    dialog.setDefaultExt(QStringLiteral("html"));
    // The type for all files, whose pattern names no extension, so only the default extension can
    // complete a name.
    dialog.setFilterIndex(2);
    struct Case {
        const char* typed;
        const char* chosen;
    };
    // "page" names no file, so html is added and page.html, which the fixture wrote, is chosen.
    // "Makefile" exists as typed and must be left alone, although it has no extension either.
    for (const Case& c : {Case{"page", "page.html"}, Case{"Makefile", "Makefile"}}) {
        acceptWithName(QString::fromLatin1(c.typed));
        ASSERT_TRUE(dialog.execute(nullptr)) << c.typed;
        EXPECT_EQ(dialog.fileName(), dir.filePath(QString::fromLatin1(c.chosen)));
        EXPECT_EQ(dialog.filterIndex(), 2);
    }
}

TEST_F(OpenDialogTest, ServiceReturnsEveryChosenFileAndTheType)
{
    QtUiServices ui;
    FileDialogState state;
    state.filter = QStringLiteral("HTML|*.html|テキスト|*.txt|すべて|*");
    state.filterIndex = 2;
    state.initialDir = dir.path();
    state.multiSelect = true;
    state.preview = true;
    // Noted before a name is typed, to show that the index handed in selected the type: 2 is the
    // second pair, which Qt's dialog displays as the label with its pattern in brackets.
    QString filterOnEntry;
    // Several names in quotes, divided by a space, are how Qt's file dialog takes more than one
    // file from its name field.
    acceptWithName(QStringLiteral("\"sjis.txt\" \"big.txt\""),
                   [&filterOnEntry](QFileDialog* d) { filterOnEntry = d->selectedNameFilter(); });
    ASSERT_TRUE(ui.openFile(nullptr, state));
    EXPECT_EQ(filterOnEntry, QStringLiteral("テキスト (*.txt)"));
    // The order of the chosen files is left open, so both sides are sorted; for the same reason
    // the single name below only has to be one of them.
    EXPECT_EQ(sorted(state.fileNames),
              sorted({dir.filePath(QStringLiteral("sjis.txt")), dir.filePath(QStringLiteral("big.txt"))}));
    EXPECT_TRUE(state.fileNames.contains(state.fileName));
    EXPECT_EQ(state.filterIndex, 2);
}

// ---------------------------------------------------------------------------
// The save dialog

TEST(SaveDialog, AddsTheTypesExtensionAndRemembersNameAndType)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One file of each type, so that the list has a row whichever type is chosen and the wait in
    // acceptWithName ends early.
    writeFile(dir.filePath(QStringLiteral("other.txt")), "");
    writeFile(dir.filePath(QStringLiteral("other.html")), "");
    TextSaveDialog dialog;
    dialog.setFilter(QStringLiteral("HTML文書|*.html;*.htm|テキスト|*.txt"));
    dialog.setFilterIndex(2);
    dialog.setInitialDir(dir.path());
    // Set to differ from the chosen type on purpose: "memo" must become memo.txt by the type, not
    // memo.html by this default.
    dialog.setDefaultExt(QStringLiteral("html"));

    acceptWithName(QStringLiteral("memo"));
    ASSERT_TRUE(dialog.execute(nullptr));
    EXPECT_EQ(dialog.fileName(), dir.filePath(QStringLiteral("memo.txt")));
    EXPECT_EQ(dialog.filterIndex(), 2);
    // Puts the file on disk, so that the second round below really saves over an existing one.
    writeFile(dialog.fileName(), "saved");

    // The next use starts where the last one ended, and saving over the
    // existing file is left to the program to ask about.
    struct Seen {
        QString name, filter, folder;
        bool asked = false;
    } seen;
    // Should a question come after all, it is answered so that execute() can return, and the check
    // on `asked` reports it.
    QPointer<QTimer> watcher = whenModal<QMessageBox>([&seen](QMessageBox* box) {
        seen.asked = true;
        if (QAbstractButton* yes = box->button(QMessageBox::Yes))
            yes->click();
        else
            box->reject();
    });
    whenModal<QFileDialog>([&seen](QFileDialog* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        seen.name = edit ? edit->text() : QString();
        seen.filter = d->selectedNameFilter();
        seen.folder = d->directory().absolutePath();
        static_cast<QDialog*>(d)->accept(); // QFileDialog hides it; the override still runs
        if (d->isVisible())
            d->reject();
    });
    ASSERT_TRUE(dialog.execute(nullptr));
    // No question is expected, so the watch is normally still running here. It is ended before the
    // next dialog and while the record it refers to still exists.
    delete watcher.data();
    EXPECT_EQ(seen.name, QStringLiteral("memo.txt"));
    EXPECT_EQ(seen.filter, QStringLiteral("テキスト (*.txt)"));
    EXPECT_EQ(seen.folder, QDir(dir.path()).absolutePath());
    EXPECT_FALSE(seen.asked);
    EXPECT_EQ(dialog.fileName(), dir.filePath(QStringLiteral("memo.txt")));

    // Another type: its first pattern gives the extension.
    acceptWithName(QStringLiteral("page"),
                   [](QFileDialog* d) { d->selectNameFilter(QStringLiteral("HTML文書 (*.html *.htm)")); });
    ASSERT_TRUE(dialog.execute(nullptr));
    EXPECT_EQ(dialog.fileName(), dir.filePath(QStringLiteral("page.html")));
    // The type changed inside the dialog comes back as its index, from 2 to 1, and would be the
    // one the next showing starts with.
    EXPECT_EQ(dialog.filterIndex(), 1);
}

TEST(SaveDialog, CancelKeepsTheLastChoice)
{
    TextSaveDialog dialog;
    // The path is only remembered and compared; the file need not exist and nothing is written to
    // it.
    dialog.setFileName(QStringLiteral("/tmp/keep.html"));
    dialog.setFilter(QStringLiteral("HTML|*.html|テキスト|*.txt"));
    dialog.setFilterIndex(1);
    whenModal<QFileDialog>([](QFileDialog* d) {
        // Changes the type before cancelling: the index must still be 1 afterwards, so the choice
        // may be taken over only on accept.
        d->selectNameFilter(QStringLiteral("テキスト (*.txt)"));
        d->reject();
    });
    EXPECT_FALSE(dialog.execute(nullptr));
    EXPECT_EQ(dialog.fileName(), QStringLiteral("/tmp/keep.html"));
    EXPECT_EQ(dialog.filterIndex(), 1);
}

// ---------------------------------------------------------------------------
// The About box

TEST(AboutBox, ShowsTheProgramAndCloses)
{
    AboutBox form;
    EXPECT_EQ(form.objectName(), QStringLiteral("Form2"));
    // Equal smallest and largest sizes are what keep the user from resizing the box.
    EXPECT_EQ(form.minimumSize(), QSize(261, 174));
    EXPECT_EQ(form.maximumSize(), QSize(261, 174));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tagwrightについて"));
    auto* title = form.findChild<ShadowLabel*>(QStringLiteral("ShadowLabel1"));
    auto* version = form.findChild<QLabel*>(QStringLiteral("lblVersion"));
    ASSERT_TRUE(title && version);
    EXPECT_EQ(title->text(), QStringLiteral("Tagwright"));
    EXPECT_TRUE(title->font().italic());
    EXPECT_NEAR(title->font().pointSizeF(), 20, 2);
    EXPECT_EQ(version->text(), QStringLiteral("ver.2.0.0"));
    // The subtitle is looked for by its text among all labels, so it does not depend on an object
    // name.
    bool subtitle = false;
    for (QLabel* l : form.findChildren<QLabel*>())
        subtitle |= l->text() == QStringLiteral("HTML文書を手軽に作成・編集するためのエディタです。");
    EXPECT_TRUE(subtitle);
    // Every child lies inside the fixed box.
    for (QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(QRect(QPoint(), form.size()).contains(w->geometry())) << w->objectName().toStdString();
}

TEST(AboutBox, TitleHasAWhiteHighlightAboveAndLeft)
{
    AboutBox form;
    auto* title = form.findChild<ShadowLabel*>(QStringLiteral("ShadowLabel1"));
    ASSERT_TRUE(title);
    // Format_RGB32 has no transparency, so pixel() returns opaque values that can be compared
    // directly with qRgb() and with the ink colour.
    const QImage image = title->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor ink = title->palette().color(QPalette::WindowText);
    // On a white background, the first background pixel would be taken for the highlight.
    ASSERT_NE(title->palette().color(QPalette::Window), QColor(Qt::white));
    // The first white and the first ink pixels, in reading order and by column.
    int whiteTop = -1, inkTop = -1, whiteLeft = image.width(), inkLeft = image.width();
    // Rows are read from the top, so the first hit of a colour gives its top edge, while the left
    // edge needs the minimum over all rows. Only exact matches count; the blended pixels at the
    // edges of the letters are ignored.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (px == qRgb(255, 255, 255)) {
                if (whiteTop < 0)
                    whiteTop = y;
                whiteLeft = std::min(whiteLeft, x);
            } else if (px == ink.rgb()) {
                if (inkTop < 0)
                    inkTop = y;
                inkLeft = std::min(inkLeft, x);
            }
        }
    // A colour that was not found leaves -1, and -1 would pass the comparison with the ink's top
    // row below, so both are checked first.
    ASSERT_GE(whiteTop, 0) << "no highlight drawn";
    ASSERT_GE(inkTop, 0) << "no text drawn";
    EXPECT_LT(whiteTop, inkTop);
    EXPECT_LT(whiteLeft, inkLeft);
}

TEST(AboutBox, OkOrAClickOnTheBoxClosesIt)
{
    struct Case {
        const char* name;
        std::function<void(AboutBox&)> act;
    };
    const Case cases[] = {
        {"OK button", [](AboutBox& f) { QTest::mouseClick(f.btnOK, Qt::LeftButton); }},
        {"Enter", [](AboutBox& f) { QTest::keyClick(&f, Qt::Key_Return); }},
        {"background", [](AboutBox& f) { QTest::mouseClick(&f, Qt::LeftButton, {}, QPoint(4, 170)); }},
        {"on a label",
         [](AboutBox& f) {
             // The click goes to the label, not to the box, and must still close the box. The
             // other labels and the title are not tried.
             auto* l = f.findChild<QLabel*>(QStringLiteral("lblVersion"));
             QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(2, 2));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AboutBox form;
        // Shown with show() and not exec(), so the call returns at once and the act can be made
        // directly, without a watcher.
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        c.act(form);
        EXPECT_FALSE(form.isVisible());
        // A click on the background counts as accepting too, the same result as the OK button.
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
}

// ---------------------------------------------------------------------------
// Icons

TEST(Icons, EveryToolNameHasItsOwnPicture)
{
    const char* names[] = {"exit",     "new",   "open",    "save",       "saveas",  "undo",     "redo",
                           "cut",      "copy",  "paste",   "find",       "replace", "tagcolor", "control",
                           "wordwrap", "print", "preview", "printsetup", "option"};
    QList<QImage> seen;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QIcon icon = toolIcon(QString::fromLatin1(name));
        ASSERT_FALSE(icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(32, 32)));
        const QImage small = icon.pixmap(16, 16).toImage();
        int drawn = 0;
        // Counts the pixels that are more than half opaque; more than 10 of the 256 must be, which
        // an empty or nearly transparent picture fails.
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x)
                drawn += qAlpha(small.pixel(x, y)) > 128;
        EXPECT_GT(drawn, 10) << "nearly empty";
        // Compared pixel by pixel with the pictures of all earlier names, so two names drawn alike
        // fail whichever comes first.
        for (const QImage& other : seen)
            EXPECT_NE(small, other) << "same picture as an earlier name";
        seen.append(small);
    }
    // An unknown name gives a null icon, which a caller can test for, and not a blank picture.
    EXPECT_TRUE(toolIcon(QStringLiteral("nosuchtool")).isNull());
    EXPECT_FALSE(appIcon().isNull());
}

// Start-up draws the tool pictures ahead on a thread of its own; a button
// must look the same whether its picture was drawn ahead or when asked.
TEST(Icons, PicturesDrawnAheadOnAThreadAreThoseDrawnWhenAsked)
{
    const QStringList names{"exit", "replace", "control", "wordwrap", "option"};
    // Taken before the thread runs, so these pictures cannot be the ones it prepares.
    QList<QImage> asked;
    for (const QString& name : names)
        asked.append(toolIcon(name).pixmap(16, 16).toImage());
    std::thread ahead([] { prepareToolIcons(); });
    // The pictures are compared only after the thread has ended, so nothing is read while it is
    // still being drawn.
    ahead.join();
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(toolIcon(names[i]).pixmap(16, 16).toImage(), asked[i]);
        // Other sizes are still drawn when asked.
        EXPECT_FALSE(toolIcon(names[i]).pixmap(32, 32).isNull());
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Qt's own dialogs

QStringList buttonTexts(const QWidget* dialog)
{
    QStringList texts;
    for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        // Buttons that show only a picture, such as the folder buttons of the file dialog, have no
        // text to compare and are left out.
        if (!b->text().isEmpty())
            texts.append(b->text());
    }
    return texts;
}

// The program's own texts are Japanese whatever the locale, so Qt's dialogs
// beside them must be too.
TEST(QtTranslations, QtsOwnDialogsReadInJapanese)
{
    // Fatal, as the texts compared below come from these translations.
    ASSERT_TRUE(installQtTranslations(*qApp)) << "Qt's Japanese translations are not installed";
    QtUiServices ui;

    QStringList open;
    QStringList labels;
    whenModal<QFileDialog>([&open, &labels](QFileDialog* d) {
        open = buttonTexts(d);
        for (const QLabel* l : d->findChildren<QLabel*>())
            labels.append(l->text());
        d->reject();
    });
    TextOpenDialog dialog;
    EXPECT_FALSE(dialog.execute(nullptr));
    EXPECT_TRUE(labels.contains(QStringLiteral("ファイル名(&N):"))) << labels.join(u' ').toStdString();

    QStringList colour;
    whenModal<QColorDialog>([&colour](QColorDialog* d) {
        colour = buttonTexts(d);
        d->reject();
    });
    QColor c(Qt::red);
    EXPECT_FALSE(ui.chooseColor(nullptr, c));

    QStringList font;
    // Any QDialog will do, as the font dialog is the program's own and not Qt's QFontDialog.
    whenModal<QDialog>([&font](QDialog* d) {
        font = buttonTexts(d);
        d->reject();
    });
    QFont f;
    EXPECT_FALSE(ui.chooseFont(nullptr, f, c));

    EXPECT_EQ(sorted(open), sorted({QStringLiteral("開く(&O)"), QStringLiteral("キャンセル")}));
    EXPECT_EQ(sorted(colour),
              sorted({QStringLiteral("スクリーンの色を取得(&P)"), QStringLiteral("カスタムカラーに追加(&A)"),
                      QStringLiteral("OK"), QStringLiteral("キャンセル")}));
    // Only the cancel button is required here, while the open and colour dialogs are checked for
    // their full set of texts.
    EXPECT_TRUE(font.contains(QStringLiteral("キャンセル"))) << font.join(u' ').toStdString();
}

// ---------------------------------------------------------------------------
// The recovery question

TEST(QtUiServicesRecovery, RestoreIsTheDefaultDiscardTakesTheChosenOneAndEscWaits)
{
    QtUiServices ui;
    const QList<RecoveryOffer> offers = {
        {QStringLiteral("index.html"), QDateTime(QDate(2026, 12, 16), QTime(9, 30)), 1234, {}},
        {QStringLiteral("無題"), QDateTime(QDate(2026, 12, 16), QTime(10, 5)), 56,
         QStringLiteral("末尾 7 バイトは読めません")},
    };
    // `act` ends the dialog; `action` and `index` are the choice expected back, with -1 where no
    // offer is meant.
    struct Case {
        const char* name;
        std::function<void(QDialog*)> act;
        RecoveryAction action;
        int index;
    };
    const Case cases[] = {
        {"Enter", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, RecoveryAction::Restore, 0},
        {"discard the second",
         [](QDialog* d) {
             // The discard button works on the current row, so the second row is made current
             // first and index 1 must come back. In the Enter case no row is chosen, so index 0
             // shows that the first one is preselected.
             auto* list = d->findChild<QTreeWidget*>(QStringLiteral("lstRecovery"));
             list->setCurrentItem(list->topLevelItem(1));
             d->findChild<QPushButton*>(QStringLiteral("btnDiscard"))->click();
         },
         RecoveryAction::Discard, 1},
        {"Esc", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, RecoveryAction::Later, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList shown;
        whenModal<QDialog>([&](QDialog* d) {
            // Recorded before the act, which closes the dialog. If the list is missing the record
            // stays empty and the comparison below fails.
            auto* list = d->findChild<QTreeWidget*>(QStringLiteral("lstRecovery"));
            for (int i = 0; list && i < list->topLevelItemCount(); ++i)
                shown.append(list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(2));
            c.act(d);
        });
        const RecoveryChoice choice = ui.askRecovery(nullptr, offers);
        EXPECT_EQ(choice.action, c.action);
        EXPECT_EQ(choice.index, c.index);
        // Column 0 is the name, with the note added in full-width brackets if there is one; column
        // 2 is the size with digits grouped, so 1234 reads 1,234. The time is not compared.
        EXPECT_EQ(shown,
                  (QStringList{QStringLiteral("index.html|1,234 バイト"),
                               QStringLiteral("無題（末尾 7 バイトは読めません）|56 バイト")}));
    }
}
