#include "app/AppWindows.h"
#include "app/QtUiServices.h"
#include "editor/FontSubstitutes.h"
#include "editor/TEditor.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

namespace {

// For start-up measurements: leave as soon as the main window has painted
// and the event queue is empty.
class QuitWhenIdle : public QObject {
public:
    explicit QuitWhenIdle(QWidget* painted) : m_painted(painted) { painted->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_painted && event->type() == QEvent::Paint) {
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    QWidget* m_painted;
};

void setNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tagwright"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
}

// --help and --version answer without a display: the command line is read
// before the GUI application (which needs one) exists.
QStringList parseCommandLine(int argc, char* argv[])
{
    QCoreApplication pre(argc, argv);
    setNames();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tagwright: an editor for writing HTML pages by hand (Shift-JIS)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The file to open."), QStringLiteral("[FILE]"));
    parser.process(pre);
    return parser.positionalArguments();
}

} // namespace

int main(int argc, char* argv[])
{
    const QStringList files = parseCommandLine(argc, argv);
    QApplication app(argc, argv);
    setNames();
    // No application display name: Qt would append it to every window's
    // caption, and each caption is exactly what its window sets.

    tw::installFontSubstitutes();
    tw::QtUiServices ui;
    tw::AppContext context;
    context.ui = &ui;
    // At most one file; further arguments are ignored.
    context.arguments = files.mid(0, 1);

    tw::AppWindows windows(context);
    windows.Form1->show();
    windows.Form1->Editor->setFocus();
    std::unique_ptr<QuitWhenIdle> quitter;
    if (qEnvironmentVariableIsSet("TAGWRIGHT_QUIT_WHEN_IDLE"))
        quitter = std::make_unique<QuitWhenIdle>(windows.Form1->Editor->viewport());
    return app.exec();
}
