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
    return programFilePathFor(QCoreApplication::applicationFilePath(), suffix, config);
}

} // namespace tw
