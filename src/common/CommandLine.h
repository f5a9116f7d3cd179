#pragma once

// The program's command line: an optional file to open, and the options
// --help and --version.
//
// A file name is whatever bytes the system gave, so the arguments are read as
// bytes and kept with pathFromNative(): a Shift-JIS name from an archive
// opens and later saves under its own name. Anything after "--" is a file,
// and so is any argument that names something that exists, even when it
// begins with "-": a page called "-draft.html" must open rather than be
// refused as an unknown option. Every other argument that begins with "-"
// (and is not just "-") is an option.

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace tw {

struct CommandLine {
    QStringList files;   // in order; the program opens the first
    QStringList options; // for the option parser, in order
};

// `arguments` without the program's own name.
CommandLine splitCommandLine(const QList<QByteArray>& arguments);

} // namespace tw
