#pragma once

// File type lists as the program stores them ("description|pattern|..."),
// turned into what Qt's file dialogs take, and the rule that gives a typed
// name its extension. Kept free of widgets so it is tested without a screen.

#include <QList>
#include <QString>
#include <QStringList>

namespace tw {

struct FileType {
    QString description;
    QStringList patterns; // "*.htm", "*.html"; never empty ("*" when none was given)
};

// Splits "HTML文書|*.htm;*.html|すべて|*.*" into its file types. Patterns may be
// separated by ';' or spaces. A description without a pattern (an odd count)
// or with an empty one matches every file. An empty string gives no types.
QList<FileType> parseFileFilter(const QString& filter);

// One entry of QFileDialog::setNameFilters(): "description (*.htm *.html)".
// Qt reads the patterns from the last parentheses and splits them at spaces,
// so a ';' list would be taken as one pattern that matches nothing. A
// description that already ends in its own pattern list, as stored filters
// often do ("HTML文書 (*.htm;*.html)"), is not given a second one.
QString toQtNameFilter(const FileType& type);
QStringList toQtNameFilters(const QString& filter);

// The extension a pattern names, without the dot: the literal text after its
// last wildcard, less one leading dot. "*.html" → "html", "*.tar.gz" →
// "tar.gz", "*tag" → "tag" (a pattern without a dot still names the ending
// it wants), "*.*", "*" and "*.ht?" → "" (no single extension).
QString patternExtension(const QString& pattern);

// What a name typed into a save dialog becomes. The last path component
// already having a dot anywhere means the user chose the extension (dots in
// folder names do not count). Otherwise the extension comes from the first
// pattern of the selected type, or, when that pattern names none ("*.*"),
// from `defaultExt` (without the dot); with neither the name stays as typed.
QString withExtension(const QString& fileName, const QStringList& patterns, const QString& defaultExt);

} // namespace tw
