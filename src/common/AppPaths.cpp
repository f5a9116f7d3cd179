#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace tw {

QString programFilePathFor(const QString& executable, const QString& suffix, const QString& configDir)
{
    QFileInfo exe(executable);
    QString name = exe.completeBaseName() + suffix;
    QString folder = exe.absolutePath();
    // access() rather than QFileInfo::isWritable: it asks the system the
    // question that matters, with the real user's rights.
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
        return QDir(folder).filePath(name);
    return QDir(configDir).filePath(name);
}

QString programFilePath(const QString& suffix)
{
    QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QString path = programFilePathFor(QCoreApplication::applicationFilePath(), suffix, config);
    // The configuration folder may not exist yet; without it the settings
    // and the extension list could never be written.
    if (path.startsWith(config))
        QDir().mkpath(config);
    return path;
}

} // namespace tw
