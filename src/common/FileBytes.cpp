#include "common/FileBytes.h"

#include "common/FileErrors.h"
#include "common/FileWriter.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace tw {

QByteArray readUpToNul(const QString& fileName)
{
    if (QFileInfo(fileName).isDir())
        throw FileError::cannotOpen(fileName, QStringLiteral("フォルダーはファイルとして開けません。"));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError::cannotOpen(fileName, file.errorString());

    QByteArray text;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            throw FileError::cannotOpen(fileName, file.errorString());
        if (n == 0)
            break;
        if (const void* nul = std::memchr(chunk.constData(), 0, size_t(n))) {
            text.append(chunk.constData(), static_cast<const char*>(nul) - chunk.constData());
            break;
        }
        text.append(chunk.constData(), n);
    }
    return text;
}

void saveBytes(const QString& fileName, const QByteArray& bytes)
{
    FileWriter file(fileName);
    file.write(bytes);
    file.commit();
}

} // namespace tw
