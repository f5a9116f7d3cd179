#include "app/TextFileDialogs.h"

#include "common/FileFilters.h"
#include "common/FileReader.h"
#include "common/ShiftJis.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace tw {

QString previewText(const QString& path, qint64 maxBytes, int maxLines)
{
    // Only regular files (ReadableFile refuses the rest): a named pipe or a
    // device could block the dialog.
    if (path.isEmpty())
        return {};
    QByteArray bytes;
    bool truncated = false;
    try {
        ReadableFile file(path);
        bytes.resize(std::min(maxBytes, file.size()));
        qint64 got = 0;
        while (got < bytes.size()) {
            const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
            if (n == 0)
                break;
            got += n;
        }
        bytes.truncate(got);
        truncated = got < file.size();
    } catch (const FileError&) {
        return {};
    }
    if (bytes.isEmpty())
        return {};

    // 0x0A is never the second byte of a double-byte character, so counting
    // newlines in the bytes is safe and cuts on a character boundary.
    qsizetype lineStart = 0;
    int lines = 0;
    bool cutAtLine = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != '\n')
            continue;
        if (++lines == maxLines) {
            bytes.truncate(i);
            cutAtLine = true;
            break;
        }
        lineStart = i + 1;
    }
    if (truncated && !cutAtLine)
        bytes.truncate(sjis::boundaryAtOrBefore(bytes.constData(), lineStart, bytes.size()));
    // Windows line ends would otherwise show as extra marks in the pane.
    return sjis::toUnicode(bytes)
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------

void TextFileDialog::prepare(QFileDialog& dialog) const
{
    if (!mTitle.isEmpty())
        dialog.setWindowTitle(mTitle);
    const QStringList filters = toQtNameFilters(mFilter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (mFilterIndex >= 1 && mFilterIndex <= filters.size())
            dialog.selectNameFilter(filters.at(mFilterIndex - 1));
    }
    if (!mInitialDir.isEmpty())
        dialog.setDirectory(mInitialDir);
    if (!mFileName.isEmpty()) {
        const QFileInfo info(mFileName);
        const bool hasFolder = info.isAbsolute() || mFileName.contains(QLatin1Char('/'));
        if (hasFolder) {
            // A path made relative to the initial folder, not to the
            // program's working folder.
            const QString full = info.isAbsolute() ? mFileName : QDir(dialog.directory()).filePath(mFileName);
            const QFileInfo fullInfo(full);
            dialog.setDirectory(fullInfo.absolutePath());
            dialog.selectFile(fullInfo.fileName());
        } else {
            dialog.selectFile(mFileName);
        }
    }
}

QStringList TextFileDialog::selectedPatterns(const QFileDialog& dialog) const
{
    const QList<FileType> types = parseFileFilter(mFilter);
    const qsizetype i = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
    if (i < 0 || i >= types.size())
        return {};
    return types.at(i).patterns;
}

void TextFileDialog::takeResult(const QFileDialog& dialog, const QStringList& paths)
{
    mFileNames = paths;
    mFileName = paths.value(0);
    const qsizetype i = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
    if (i >= 0 && !mFilter.isEmpty())
        mFilterIndex = int(i) + 1;
}

// ---------------------------------------------------------------------------

namespace {

// Qt's open dialog would add a default suffix to every typed name, which
// makes a file without an extension impossible to open by typing it. Here
// the extension is added only when the name as typed does not exist and the
// name with it does.
class OpenDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QString defaultExt;

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!defaultExt.isEmpty() && files.size() == 1 && !QFileInfo::exists(files.first())) {
            const QString withExt = withExtension(files.first(), {}, defaultExt);
            if (withExt != files.first() && QFileInfo::exists(withExt)) {
                // selectFile() leaves a field the user is typing in alone,
                // so the name is completed in the field itself.
                auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (edit && !edit->text().contains(QLatin1Char('"')))
                    edit->setText(withExtension(edit->text(), {}, defaultExt));
                else
                    selectFile(withExt);
            }
        }
        QFileDialog::accept();
    }
};

void addPreview(QFileDialog& dialog)
{
    // The non-native dialog lays itself out in one grid; a column added to
    // its right holds the preview. Without that grid the dialog simply has
    // no preview.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    auto* preview = new QPlainTextEdit(&dialog);
    preview->setObjectName(QStringLiteral("Preview"));
    preview->setReadOnly(true);
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview->setFocusPolicy(Qt::NoFocus);
    QFont font(QStringLiteral("ＭＳ ゴシック"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(9);
    preview->setFont(font);
    const QFontMetrics metrics(font);
    preview->setTabStopDistance(metrics.horizontalAdvance(QLatin1Char(' ')) * 8);
    preview->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('x')) * 40);
    grid->addWidget(preview, 0, grid->columnCount(), qMax(1, grid->rowCount()), 1);

    auto show = [preview](const QString& path) { preview->setPlainText(previewText(path)); };
    // Clicking or moving through the list changes the current file...
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, show);
    // ...but a name typed or set by the program only selects it, so the
    // name field is followed as well.
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        QFileDialog* d = &dialog;
        QObject::connect(edit, &QLineEdit::textChanged, preview, [d, show](const QString& text) {
            if (text.contains(QLatin1Char('"')))
                return; // several files chosen: keep what is shown
            show(text.isEmpty() ? QString() : QDir(d->directory()).filePath(text));
        });
    }
}

} // namespace

bool TextOpenDialog::execute(QWidget* parent)
{
    OpenDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.defaultExt = mDefaultExt;
    if (m_preview) {
        addPreview(dialog);
        // The preview takes half the width; without more room the folder
        // box shows "/t...me" and the list a name or two.
        const QSize room = dialog.sizeHint().expandedTo(QSize(860, 480));
        dialog.resize(room);
    }
    prepare(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    takeResult(dialog, dialog.selectedFiles());
    return true;
}

bool TextSaveDialog::execute(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    prepare(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QStringList paths = dialog.selectedFiles();
    const QStringList patterns = selectedPatterns(dialog);
    for (QString& path : paths)
        path = withExtension(path, patterns, mDefaultExt);
    takeResult(dialog, paths);
    return true;
}

} // namespace tw
