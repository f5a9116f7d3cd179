// The floor for the program's start-up: a bare QMainWindow with a menu bar
// holding one menu of a few actions, shown at the size the program's main
// window first comes up at. bench/peers.sh starts it beside the program and
// the peers; whatever the program does on start-up beyond this costs time
// this window does not spend.
//
//   tagwright_bare_window

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    menu->addAction(QStringLiteral("新規作成(&N)"));
    menu->addAction(QStringLiteral("開く(&O)..."));
    menu->addAction(QStringLiteral("上書き保存(&S)"));
    menu->addSeparator();
    menu->addAction(QStringLiteral("終了(&X)"), &app, &QApplication::quit);
    // The main window's first size, as it comes up with no settings file.
    window.resize(696, 611);
    window.show();
    return app.exec();
}
