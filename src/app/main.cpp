#include "app/AppWindows.h"
#include "app/Icons.h"
#include "app/QtTranslations.h"
#include "app/QtUiServices.h"
#include "common/AppPaths.h"
#include "common/CommandLine.h"
#include "common/IniFile.h"
#include "common/ShiftJis.h"
#include "editor/Editor.h"
#include "editor/FontSubstitutes.h"
#include "editor/PageLoad.h"
#include "options/Settings.h"
#include "tags/CsvFile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// For start-up measurements: leave as soon as the main window has painted
// and the event queue is empty.
class QuitWhenIdle : public QObject {
public:
    QuitWhenIdle(QWidget* painted, const tw::MainWindow* window) : m_painted(painted), m_window(window)
    {
        painted->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The first paint after the command line's file is read.
        if (watched == m_painted && event->type() == QEvent::Paint && !m_window->opening()) {
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    QWidget* m_painted;
    const tw::MainWindow* m_window;
};

// Work of start-up that needs no window, each piece on a thread of its own
// while the program's thread connects to the display or builds the windows.
// Each thread starts on another core than the program's: a new thread starts
// where its maker runs and takes that core from it until the scheduler moves
// one of them, a millisecond or more of the first screen each time.
class StartUpWork {
public:
    StartUpWork() = default;
    StartUpWork(const StartUpWork&) = delete;
    StartUpWork& operator=(const StartUpWork&) = delete;
    ~StartUpWork() { join(); }

    // False when no thread could be had, and the work was not started.
    bool start(std::function<void()> work)
    {
        auto task = std::make_unique<Task>();
        task->work = std::move(work);
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0)
            return false;
        const int here = sched_getcpu();
        if (here >= 0 && sched_getaffinity(0, sizeof task->cores, &task->cores) == 0 && CPU_COUNT(&task->cores) > 1
            && CPU_ISSET(here, &task->cores)) {
            cpu_set_t elsewhere = task->cores;
            CPU_CLR(here, &elsewhere);
            task->spread = pthread_attr_setaffinity_np(&attr, sizeof elsewhere, &elsewhere) == 0;
        }
        m_threads.reserve(m_threads.size() + 1); // a started thread is always joined
        pthread_t thread;
        const int failed = pthread_create(&thread, &attr, &StartUpWork::run, task.get());
        pthread_attr_destroy(&attr);
        if (failed != 0)
            return false;
        task.release(); // run() owns it
        m_threads.push_back(thread);
        return true;
    }

    void join()
    {
        for (pthread_t t : m_threads)
            pthread_join(t, nullptr);
        m_threads.clear();
    }

private:
    struct Task {
        std::function<void()> work;
        cpu_set_t cores; // the program's, which the thread takes back once started
        bool spread = false;
    };

    static void* run(void* started)
    {
        const std::unique_ptr<Task> task(static_cast<Task*>(started));
        // Threads that the work starts (Qt's, a child process) may run anywhere.
        if (task->spread)
            pthread_setaffinity_np(pthread_self(), sizeof task->cores, &task->cores);
        task->work();
        return nullptr;
    }

    std::vector<pthread_t> m_threads;
};

void setNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tagwright"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
}

// --help and --version answer without a display: the command line is read
// before the GUI application (which needs one) exists. The arguments are
// taken as the system's bytes (Qt's own list decodes names lossily), and
// only those that are options reach the parser.
QStringList parseCommandLine(int argc, char* argv[])
{
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    const tw::CommandLine line = tw::splitCommandLine(arguments);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tagwright: an editor for writing HTML pages by hand (Shift-JIS)."));
    // "-draft.html" is one unknown option, not the letters d, r, a, f, t...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("The file to open. A name that begins with \"-\" may follow \"--\"."),
                                 QStringLiteral("[--] [FILE]"));
    if (!parser.parse(QStringList{QString::fromLocal8Bit(argv[0])} + line.options)) {
        std::fprintf(stderr, "%s: %s\nA file whose name begins with \"-\" goes after \"--\": %s -- FILE\n",
                     qPrintable(QCoreApplication::applicationName()), qPrintable(parser.errorText()), argv[0]);
        std::exit(1);
    }
    if (parser.isSet(version))
        parser.showVersion();
    // Qt's own options are not taken (see main()), so --help-all says no more.
    if (parser.isSet(help) || parser.optionNames().contains(QStringLiteral("help-all")))
        parser.showHelp(0);
    return line.files;
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef __GLIBC__
    // The heap grows 2 MB a step rather than by what each request needs. A
    // step takes the lock of the whole address space, which the page reader's
    // faults hold in turns, a millisecond or more each for a huge page: the
    // thirty-odd small steps of building the windows cost the first screen
    // tens of milliseconds. More room than this is kept back after a free,
    // and shows in the memory taken.
    mallopt(M_TOP_PAD, 2 << 20);
#endif
    // Fontconfig reads its configuration and the caches of every installed
    // font the first time anything asks it for a font: milliseconds the
    // first screen would otherwise wait for, here spent while Qt connects to
    // the display. Qt's font database takes the configuration made here.
    // Each is only a head start: without a thread, whatever needs it later
    // does it then.
    StartUpWork startUpWork;
    startUpWork.start([] { FcInit(); });
    // The tag table's first read and sort build the Shift-JIS tables and open
    // the locale's collation: two milliseconds more.
    startUpWork.start([] {
        tw::sjis::prepareTables();
        tw::prepareTextOrder();
    });
    QStringList files;
    QString iniFileName;
    std::shared_ptr<tw::PageLoad> pageLoad;
    {
        // The command line and the settings are read before the GUI
        // application exists (it needs a display; --help and --version do
        // not), and the page is read from then on (PageLoad.h), while Qt
        // connects to the display and the windows are built. Pure ASCII takes
        // the user's default encoding, so the settings say it first.
        int preArgc = 1;
        QCoreApplication pre(preArgc, argv);
        setNames();
        files = parseCommandLine(argc, argv);
        iniFileName = tw::programFilePath(QStringLiteral(".ini"));
        if (!files.isEmpty()) {
            const auto defaultEncoding = tw::readSettings(tw::IniFile(iniFileName)).option.defaultEncoding;
            pageLoad = std::make_shared<tw::PageLoad>(files.first(), defaultEncoding);
        }
    }
    // The application sees no arguments: every one was a file or an option
    // of ours, and Qt must not take a file called "-reverse" for its own.
    static int appArgc = 1;
    QApplication app(appArgc, argv);
    setNames();
    startUpWork.join(); // before the first font is asked for
    // No application display name: Qt would append it to every window's
    // caption, and each caption is exactly what its window sets.

    // Docks and task bars match the window to the desktop entry and its icon.
    const QString appId = QStringLiteral("io.github.tagwright.Tagwright");
    QGuiApplication::setDesktopFileName(appId);
    // The installed icon's own images, built in; looking the name up in the
    // icon theme would cost start-up a walk of the theme's folders. The X
    // window icon carries every size the icon has, each decoded and sent at
    // start-up; task bars and window switchers take at most 64 pixels, and
    // docks that show more read the desktop entry's icon. They are decoded
    // on a thread while the windows are built: the first image read also
    // looks for Qt's image plug-ins, a millisecond in all.
    QList<QImage> iconImages;
    const auto readIcon = [&iconImages, &appId] {
        for (int size : {16, 32, 48, 64})
            iconImages.append(QImage(QStringLiteral(":/icons/%1x%1/apps/%2.png").arg(size).arg(appId)));
    };
    StartUpWork windowWork;
    if (!windowWork.start(readIcon))
        readIcon();
    // The menu bar asks the session bus whether the desktop shows menus of
    // its own, and waits for the first connection to it: with no bus to be
    // had, two milliseconds of trying to start one. Made here, the menu bar
    // finds the connection, or its absence, ready.
    windowWork.start([] { QDBusConnection::sessionBus(); });
    windowWork.start([] { tw::prepareToolIcons(); });
    tw::installQtTranslations(app);
    tw::installFontSubstitutes();
    tw::QtUiServices ui;
    tw::AppContext context;
    context.ui = &ui;
    // At most one file; further arguments are ignored.
    context.arguments = files.mid(0, 1);
    context.journalFolder = tw::journalFolder();
    context.openAfterFirstPaint = true;
    context.iniFileName = iniFileName;
    context.pageLoad = pageLoad;

    tw::AppWindows windows(context);
    windowWork.join();
    QIcon icon;
    for (const QImage& image : std::as_const(iconImages))
        icon.addPixmap(QPixmap::fromImage(image));
    if (!icon.isNull()) {
        QApplication::setWindowIcon(icon);
        // It took its drawn one, finding no icon of the application's yet.
        windows.mainWindow->setWindowIcon(icon);
    }
    windows.mainWindow->show();
    windows.mainWindow->editor()->setFocus();
    std::unique_ptr<QuitWhenIdle> quitter;
    if (qEnvironmentVariableIsSet("TAGWRIGHT_QUIT_WHEN_IDLE"))
        quitter = std::make_unique<QuitWhenIdle>(windows.mainWindow->editor()->viewport(), windows.mainWindow.get());
    return app.exec();
}
