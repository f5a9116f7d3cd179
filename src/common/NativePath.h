#pragma once

// File names on Linux are bytes, usually but not always UTF-8: archives made
// on other systems carry Shift-JIS names. Qt decodes such a name lossily (the
// bytes become U+FFFD), so a file named on the command line could be neither
// opened nor saved under its own name. These two functions map every byte
// string to a QString and back without loss: valid UTF-8 decodes as usual,
// and each byte that is not part of a valid sequence becomes the lone
// surrogate U+DC80 + (byte - 0x80), which no valid text contains.
//
// Paths that may hold such bytes must reach the system through
// nativePath(), never through QFile or QFileInfo, which encode lossily.

#include <QByteArray>
#include <QString>

namespace tw {

QString pathFromNative(const QByteArray& bytes);
QByteArray nativePath(const QString& path);

// Whether the path holds bytes that are not valid UTF-8 (and so cannot be
// shown or handed to a Unicode-only dialog as they are).
bool pathHasRawBytes(const QString& path);

} // namespace tw
