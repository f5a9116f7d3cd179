// Prints a two-page Shift-JIS text, pages 2 to 2, through the main window's
// print command onto the system's real printing service (CUPS). Only the
// print dialog is answered by this program; the printer, its resolution, the
// job and the error reporting are the program's own.
//
// Usage: tw_print_to_queue [--printer QUEUE]
//   --printer  the queue to print on; otherwise the user's default printer.
//
// Prints to stdout, one fact a line:
//   page 1 word: WORD    a word only the first page holds
//   page 2 word: WORD    a word only the second page holds
//   pages: N             pages the layout made
//   sent: FROM-TO        the page range handed to the printer
//   error: TEXT          an error the program reported (in UTF-8)
//   question: TEXT       a message box the program would have shown
// Exit codes: 0 the job was handed to the printer without any error;
//             3 the program reported an error (and so printed nothing);
//             1 this program could not set the scene.

#include "app/MainWindow.h"
#include "app/QtUiServices.h"
#include "common/ShiftJis.h"
#include "editor/Editor.h"
#include "editor/FontSubstitutes.h"
#include "print/PageSurface.h"
#include "print/PrintPreview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// The words that tell the pages apart in the printed PDF. The second holds
// Shift-JIS characters whose second byte is 0x5C, the ASCII backslash
// (表 95 5C, ソ 83 5C), which any byte-level escaping on the way would spoil.
// Neither uses a character whose glyph the font shares with a Kangxi radical
// (示, 二, 目...): a PDF's text may then name the radical instead.
const char16_t kFirstPageWord[] = u"桜餅";
const char16_t kSecondPageWord[] = u"表計算ソフト";
constexpr int kRowsPerPage = 2;

void say(const QString& key, const QString& value)
{
    std::fprintf(stdout, "%s: %s\n", qPrintable(key), value.toUtf8().constData());
    std::fflush(stdout);
}

// The real Qt services with the print dialog answered: pages 2 to 2. Any
// other modal question would wait for a user who is not there, so it is
// noted and given its Escape answer.
class QueueUi : public tw::QtUiServices {
public:
    QStringList errors;
    int printDialogs = 0;

    tw::MsgAnswer message(QWidget*, const QString& text, tw::MsgKind, tw::MsgButtons, tw::MsgAnswer,
                          tw::MsgAnswer escapeAnswer) override
    {
        say(QStringLiteral("question"), text);
        return escapeAnswer;
    }
    tw::MsgAnswer messagePlaced(QWidget* parent, const QString& text, tw::MsgKind kind, tw::MsgButtons buttons,
                                tw::MsgAnswer defaultAnswer, tw::MsgAnswer escapeAnswer,
                                const std::function<QPoint(QSize)>&) override
    {
        return message(parent, text, kind, buttons, defaultAnswer, escapeAnswer);
    }
    void error(QWidget*, const QString& text) override
    {
        errors.append(text);
        say(QStringLiteral("error"), text);
    }
    bool openFile(QWidget*, tw::FileDialogState&) override { return false; }
    bool saveFile(QWidget*, tw::FileDialogState&) override { return false; }
    bool chooseFont(QWidget*, QFont&, QColor&) override { return false; }
    bool chooseColor(QWidget*, QColor&) override { return false; }
    bool startDetached(const QString&, const QStringList&) override { return false; }
    bool printerSetup(QWidget*) override { return false; }

    bool printDialog(QWidget*, tw::PrintDialogState& state) override
    {
        ++printDialogs;
        state.range = tw::PrintDialogState::Range::PageNums;
        state.fromPage = 2;
        state.toPage = 2;
        return true;
    }
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (args.size() == 2 && args.at(0) == QLatin1String("--printer")) {
        // The printing service takes the user's choice of queue from PRINTER
        // when it is first asked, which is after the window exists.
        qputenv("PRINTER", args.at(1).toLocal8Bit());
    } else if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: tw_print_to_queue [--printer QUEUE]\n");
        return 1;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tagwright"));
    tw::installFontSubstitutes();

    // The window reads its settings and its tag table from a folder of its
    // own, as in the tests, and not from the user's.
    QTemporaryDir dir;
    if (!dir.isValid() || !writeFile(dir.filePath(QStringLiteral("Html.Tag")), "\"B\",\"<\",\">\",\"/B\"\r\n")) {
        std::fprintf(stderr, "tw_print_to_queue: cannot make a temporary folder\n");
        return 1;
    }
    QDir::setCurrent(dir.path());

    QueueUi ui;
    tw::AppContext context;
    context.ui = &ui;
    context.iniFileName = dir.filePath(QStringLiteral("tagwright.ini"));
    context.dataFolders = QStringList{}; // never an installed copy
    context.searchStoreFileName = dir.filePath(QStringLiteral("search.ini"));
    tw::MainWindow form(context);

    form.options().printRowMax = kRowsPerPage;
    const QString text = QString::fromUtf16(kFirstPageWord) + QStringLiteral("は一頁目\r\n一頁目の二行目\r\n")
        + QString::fromUtf16(kSecondPageWord) + QStringLiteral("は二頁目\r\n二頁目の二行目");
    form.editor()->lines().setText(tw::sjis::fromUnicode(text));

    say(QStringLiteral("page 1 word"), QString::fromUtf16(kFirstPageWord));
    say(QStringLiteral("page 2 word"), QString::fromUtf16(kSecondPageWord));
    form.print();

    if (ui.printDialogs != 1) {
        std::fprintf(stderr, "tw_print_to_queue: the print dialog was asked %d times\n", ui.printDialogs);
        return 1;
    }
    if (!ui.errors.isEmpty())
        return 3;
    // Without an error the pages were made; they must be the two pages this
    // text was written for, or the printed page would prove nothing.
    const tw::PageSurface& pages = form.createPrintParts()->surface();
    say(QStringLiteral("pages"), QString::number(pages.pageCount()));
    if (pages.pageCount() != 2) {
        std::fprintf(stderr, "tw_print_to_queue: the text was laid out on %d pages, not 2\n", pages.pageCount());
        return 1;
    }
    say(QStringLiteral("sent"),
        QStringLiteral("%1-%2").arg(pages.printFrom()).arg(std::min(pages.printTo(), pages.pageCount())));
    return 0;
}
