#pragma once

// Where the program's own files live.
//
// Settings and the extension list: beside the executable, as they have always
// been kept, when that folder can be written and is not a system folder (a
// program unpacked into a folder of the user's); otherwise in the user's
// configuration folder, same file name. TAGWRIGHT_CONFIG_DIR names another
// folder (`make run` uses it, so that a build folder's removal does not take
// the user's history with it).
//
// Shipped data files (the tag table, the extension list) are found by name:
// as the name stands, then in the user's data folder (where the user's own
// changes to a shipped file are saved), beside the executable, and in the
// XDG data folders, each under "tagwright/".

#include <QString>
#include <QStringList>

namespace tw {

// The executable's path with its extension replaced by `suffix` (".ini",
// ".ext"), or the same name in the user's configuration folder.
QString programFilePath(const QString& suffix);

// The rule itself, for a given executable path and configuration folder.
QString programFilePathFor(const QString& executable, const QString& suffix, const QString& configDir);

// Whether `folder` belongs to the system's installed software (/usr, /opt,
// /bin...), which a program never writes its settings into, even run as root.
bool isSystemFolder(const QString& folder);

// The folders a shipped data file is looked for in after its own name, in
// order: the user's data folder, the executable's folder, then the XDG data
// folders' "tagwright" subfolders.
QStringList dataFolders();

// The user's data folder: where changes to a shipped file are saved. Not
// created here.
QString userDataFolder();

// Where edit journals are kept: $XDG_STATE_HOME/tagwright/journals
// (~/.local/state/tagwright/journals when that is unset or not absolute;
// ~/.qttest/state/tagwright/journals in QStandardPaths' test mode). State,
// not configuration: losing it loses no setting, and it must not travel with
// the settings. Not created here.
QString journalFolder();

// What a data file named `name` is read from: `name` itself when it is an
// absolute path or names an existing file relative to the working folder;
// otherwise the first of `folders` that holds `name`; `name` unchanged when
// none does (so the caller's "missing" report names what the user set).
QString locateDataFile(const QString& name, const QStringList& folders);

// The first of `folders` that holds a file `name`, as a path; empty when none.
QString findInFolders(const QString& name, const QStringList& folders);

// Where changes to the data file read from `found` (a result of
// locateDataFile for `name`) are saved: `found` itself unless it was found in
// one of `folders` other than `userFolder`; then `userFolder`/`name`, so a
// shipped copy is never written over.
QString dataFileSaveTarget(const QString& name, const QString& found, const QStringList& folders,
                           const QString& userFolder);

} // namespace tw
