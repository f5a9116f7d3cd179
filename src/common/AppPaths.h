#pragma once

// Where the program's own files live: beside the executable, as the settings
// have always been kept, unless that folder cannot be written (an installed
// program); then under the user's configuration folder, same file name.

#include <QString>

namespace tw {

// The executable's path with its extension replaced by `suffix` (".ini",
// ".ext"), or the same name in the user's configuration folder.
QString programFilePath(const QString& suffix);

// The rule itself, for a given executable path and configuration folder.
QString programFilePathFor(const QString& executable, const QString& suffix, const QString& configDir);

} // namespace tw
