/*
 * Sorts the arguments into files and options in one pass, each list keeping the order given.
 */
#include "common/CommandLine.h"

#include "common/FileReader.h"
#include "common/NativePath.h"

namespace tw {

CommandLine splitCommandLine(const QList<QByteArray>& arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    for (const QByteArray& argument : arguments) {
        const QString text = pathFromNative(argument);
        // Only the first "--" is dropped; a later one is kept as a file name.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        const bool looksLikeOption = argument.startsWith('-') && argument.size() > 1;
        if (!optionsEnded && looksLikeOption && !pathExists(text))
            line.options.append(text);
        else
            line.files.append(text);
    }
    return line;
}

} // namespace tw
