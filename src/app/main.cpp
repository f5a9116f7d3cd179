#include "app/MainWindow.h"
#include "editor/FontSubstitutes.h"
#include "editor/TEditor.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tagwright"));
    tw::installFontSubstitutes();

    TForm1 form;
    form.show();
    form.activateWindow();
    const QStringList args = QApplication::arguments();
    if (args.size() > 1)
        form.openFile(args.at(1));
    form.Editor->setFocus();
    return app.exec();
}
