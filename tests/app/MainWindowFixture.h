#pragma once

// A main window on a temporary folder (settings file, tag table, search
// store), answered by a ScriptedUi.

#include "app/MainWindow.h"
#include "editor/Editor.h"
#include "support/ScriptedUi.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace tw::test {

// A window's control found the way a user's test finds it: by its object name.
template <class T = QAction>
T* named(const QObject& window, const char* name)
{
    return window.findChild<T*>(QString::fromLatin1(name));
}

class MainWindowFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScriptedUi ui;
    std::unique_ptr<MainWindow> form;

    QString savedCwd;
    // Where shipped data files are looked for; none, so that an installed
    // copy never answers for a test's missing file.
    QStringList dataFolders;
    // Where the edit journal is kept; none unless a test looks at it.
    QString journalFolder;
    // The command line's file read after the first paint, as the program does.
    bool openAfterFirstPaint = false;

    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        // The tag table is found relative to the working folder.
        savedCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        writeFile(path("Html.Tag"), "\"B\",\"<\",\">\",\"/B\"\r\n");
    }
    void TearDown() override
    {
        QDir::setCurrent(savedCwd);
        form.reset();
        EXPECT_TRUE(ui.allAnswersUsed()) << "scripted answers left over";
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QString ini() const { return path("tagwright.ini"); }

    MainWindow& start(const QStringList& args = {})
    {
        AppContext context;
        context.ui = &ui;
        context.arguments = args;
        context.iniFileName = ini();
        context.dataFolders = dataFolders;
        context.searchStoreFileName = path("search.ini");
        context.journalFolder = journalFolder;
        context.openAfterFirstPaint = openAfterFirstPaint;
        form = std::make_unique<MainWindow>(context);
        return *form;
    }
    QAction* action(const char* name) { return named(*form, name); }
    QMenu* menu(const char* name) { return named<QMenu>(*form, name); }
    void type(const QByteArray& bytes) { form->editor()->model().typeText(bytes); }
};

} // namespace tw::test
