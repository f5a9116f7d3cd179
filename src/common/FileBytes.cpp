#include "common/FileBytes.h"

#include "common/FileErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>

namespace tw {

void saveBytes(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    // Unbuffered: a short write (a full disk) must fail here, not vanish in
    // the flush that commit() does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError::cannotCreate(fileName, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError::cannotWrite(fileName, reason);
    }
    if (!file.commit())
        throw FileError::cannotWrite(fileName, file.errorString());
}

} // namespace tw
