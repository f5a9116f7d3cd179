#pragma once

// The main window: for now only the editor, set up as the program ships it.

#include <QMainWindow>
#include <QString>

namespace tw {
class TEditor;
}

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    tw::TEditor* Editor = nullptr;

    // Loads a file into the editor; on failure shows why and keeps an empty
    // new document. Returns whether the file was loaded.
    bool openFile(const QString& path);
    QString fileName() const { return m_fileName; }

private:
    void setFileName(const QString& path);

    QString m_fileName;
};
