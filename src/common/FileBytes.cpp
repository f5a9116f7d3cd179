/*
 * Puts a byte array on disk through one FileWriter; leaving before commit() keeps the old
 * contents.
 */
#include "common/FileBytes.h"

#include "common/FileErrors.h"
#include "common/FileWriter.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace tw {

void saveBytes(const QString& fileName, const QByteArray& bytes)
{
    FileWriter file(fileName);
    file.write(bytes);
    file.commit();
}

} // namespace tw
