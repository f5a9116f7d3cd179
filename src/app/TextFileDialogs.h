#pragma once

// Open and save dialogs for text files. They hold their settings between
// uses, so the caller keeps one of each and calls execute() whenever the user
// asks; each call builds a fresh Qt dialog from those settings. Qt's own
// (non-native) dialog is used everywhere: it looks the same on every system
// and can take the preview pane.

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace tw {

// The start of a text file as the preview shows it: at most `maxLines` lines
// of the first `maxBytes` bytes, decoded from Shift-JIS. Only those bytes are
// read. A cut that would split a double-byte character drops its lead byte.
// A folder or a file that cannot be read gives an empty string.
QString previewText(const QString& path, qint64 maxBytes = 8192, int maxLines = 50);

class TextFileDialog {
public:
    virtual ~TextFileDialog() = default;

    void setTitle(const QString& title) { mTitle = title; }
    // "description|pattern|description|pattern"; patterns separated by ';'.
    void setFilter(const QString& filter) { mFilter = filter; }
    // Counts from 1, as the filter's file types do.
    void setFilterIndex(int index) { mFilterIndex = index; }
    int filterIndex() const { return mFilterIndex; }
    // Without the dot.
    void setDefaultExt(const QString& ext) { mDefaultExt = ext; }
    void setInitialDir(const QString& dir) { mInitialDir = dir; }
    // A path, or a bare name that is looked for in the initial folder.
    void setFileName(const QString& name) { mFileName = name; }
    QString fileName() const { return mFileName; }
    QStringList fileNames() const { return mFileNames; }
    // Only the open dialog lets more than one file be chosen.
    void setMultiSelect(bool on) { mMultiSelect = on; }

    // Shows the dialog modally; false when cancelled, and then the settings
    // and the last choice are as they were.
    virtual bool execute(QWidget* parent) = 0;

protected:
    // Title, file types, folder and proposed name, as set.
    void prepare(QFileDialog& dialog) const;
    // Takes the chosen paths and file type from an accepted dialog.
    void takeResult(const QFileDialog& dialog, const QStringList& paths);
    // The patterns of the file type now chosen in the dialog.
    QStringList selectedPatterns(const QFileDialog& dialog) const;

    QString mTitle;
    QString mFilter;
    int mFilterIndex = 1;
    QString mDefaultExt;
    QString mInitialDir;
    QString mFileName;
    QStringList mFileNames;
    bool mMultiSelect = false;
};

class TextOpenDialog : public TextFileDialog {
public:
    // On by default: this is the text dialog; off gives the plain file list.
    void setPreview(bool on) { m_preview = on; }
    bool execute(QWidget* parent) override;

private:
    bool m_preview = true;
};

class TextSaveDialog : public TextFileDialog {
public:
    // A name typed without an extension gets one by the rule of
    // tw::withExtension (the chosen type's pattern, else the default
    // extension). Qt does not ask before replacing a file: the program asks
    // its own question once it knows the final name.
    bool execute(QWidget* parent) override;
};

} // namespace tw
