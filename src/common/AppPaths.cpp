#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace tw {

namespace {

const QString kDataSubfolder = QStringLiteral("tagwright");

bool isInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

bool isSystemFolder(const QString& folder)
{
    static const QStringList roots = {QStringLiteral("/usr"),   QStringLiteral("/opt"), QStringLiteral("/bin"),
                                      QStringLiteral("/sbin"),  QStringLiteral("/lib"), QStringLiteral("/lib32"),
                                      QStringLiteral("/lib64"), QStringLiteral("/etc"), QStringLiteral("/snap"),
                                      QStringLiteral("/app"),   QStringLiteral("/nix")};
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    for (const QString& root : roots) {
        if (isInside(clean, root))
            return true;
    }
    return false;
}

QString programFilePathFor(const QString& executable, const QString& suffix, const QString& configDir)
{
    QFileInfo exe(executable);
    QString name = exe.completeBaseName() + suffix;
    QString folder = exe.absolutePath();
    // access() rather than QFileInfo::isWritable: it asks the system the
    // question that matters, with the real user's rights. Root may write
    // /usr/bin, but settings there would be every user's and a package's.
    if (!isSystemFolder(folder) && ::access(QFile::encodeName(folder).constData(), W_OK) == 0)
        return QDir(folder).filePath(name);
    return QDir(configDir).filePath(name);
}

QString programFilePath(const QString& suffix)
{
    const QString chosen = qEnvironmentVariable("TAGWRIGHT_CONFIG_DIR");
    QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QString path;
    if (!chosen.isEmpty()) {
        config = QDir(chosen).absolutePath();
        path = QDir(config).filePath(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + suffix);
    } else {
        path = programFilePathFor(QCoreApplication::applicationFilePath(), suffix, config);
    }
    // The configuration folder may not exist yet; without it the settings
    // and the extension list could never be written.
    if (path.startsWith(config))
        QDir().mkpath(config);
    return path;
}

QString userDataFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(kDataSubfolder);
}

QString journalFolder()
{
    // Qt 6.4 has no state location; test mode gets a folder of its own the
    // way Qt gives it the others, so tests never see the user's journals.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (QStandardPaths::isTestModeEnabled())
        state = QDir::home().filePath(QStringLiteral(".qttest/state"));
    else if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(kDataSubfolder + QStringLiteral("/journals"));
}

QStringList dataFolders()
{
    QStringList folders{userDataFolder(), QCoreApplication::applicationDirPath()};
    for (const QString& base : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString folder = QDir(base).filePath(kDataSubfolder);
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

QString locateDataFile(const QString& name, const QStringList& folders)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name) || QFileInfo::exists(name))
        return name;
    const QString found = findInFolders(name, folders);
    return found.isEmpty() ? name : found;
}

QString findInFolders(const QString& name, const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(name);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QString dataFileSaveTarget(const QString& name, const QString& found, const QStringList& folders,
                           const QString& userFolder)
{
    for (const QString& folder : folders) {
        if (found == QDir(folder).filePath(name))
            return folder == userFolder ? found : QDir(userFolder).filePath(name);
    }
    return found;
}

} // namespace tw
