#pragma once

// Whole-file reading and writing for the program's own small files (tag
// tables, group files, extension lists, settings). Failures throw FileError.

#include <QByteArray>
#include <QString>

namespace tw {

// The file's bytes up to its first NUL byte: nothing after it can matter,
// however long the file goes on. Read as FileReader.h reads every load (only
// a regular file, within the memory there is); defined with it.
QByteArray readUpToNul(const QString& fileName);

// Writes the bytes as the file's new contents through FileWriter, which keeps
// the old file's links, owner and mode.
void saveBytes(const QString& fileName, const QByteArray& bytes);

} // namespace tw
