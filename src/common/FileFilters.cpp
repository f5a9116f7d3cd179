/*
 * Turns a stored filter string into file types and Qt dialog entries, and completes typed file
 * names. parseFileFilter() does the splitting, and toQtNameFilters() formats each type it returns.
 * withExtension() works apart from them, on a pattern list the caller passes in, and asks
 * patternExtension() what the first pattern names.
 */
#include "common/FileFilters.h"

#include <QRegularExpression>

namespace tw {

namespace {

QStringList splitPatterns(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

} // namespace

QList<FileType> parseFileFilter(const QString& filter)
{
    QList<FileType> types;
    if (filter.isEmpty())
        return types;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Descriptions sit at even indexes, patterns at odd ones. "A|*.htm;*.html|B" has three parts
    // and gives two types; B has no pattern part and gets "*".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        FileType type;
        type.description = parts.at(i).trimmed();
        if (i + 1 < parts.size())
            type.patterns = splitPatterns(parts.at(i + 1));
        if (type.patterns.isEmpty())
            type.patterns = QStringList{QStringLiteral("*")};
        types.append(type);
    }
    return types;
}

QString toQtNameFilter(const FileType& type)
{
    QString description = type.description;
    if (description.endsWith(QLatin1Char(')'))) {
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        if (open >= 0) {
            const QString inside = description.mid(open + 1, description.size() - open - 2);
            // Compared as split lists, so "(*.htm;*.html)" equals the patterns whatever the
            // separator and is cut off. Parentheses holding other text, or the patterns in another
            // order, stay in the description.
            if (splitPatterns(inside) == type.patterns)
                description = description.left(open).trimmed();
        }
    }
    const QString list = type.patterns.join(QLatin1Char(' '));
    if (description.isEmpty())
        return list;
    return description + QStringLiteral(" (") + list + QLatin1Char(')');
}

QStringList toQtNameFilters(const QString& filter)
{
    QStringList result;
    for (const FileType& type : parseFileFilter(filter))
        result.append(toQtNameFilter(type));
    return result;
}

QString patternExtension(const QString& pattern)
{
    // Stays -1 without a wildcard, which makes the tail below the whole pattern.
    qsizetype lastWild = -1;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char(']'))
            lastWild = i;
    }
    QString tail = pattern.mid(lastWild + 1);
    if (lastWild < 0) {
        // A plain name ("index.html") names the extension after its last dot;
        // one without a dot ("Makefile") names none.
        const qsizetype dot = tail.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? QString() : tail.mid(dot + 1);
    }
    // "*_old.html" wants ".html", not "._old.html"; "*tag" has no dot and
    // asks for the ending itself.
    const qsizetype dot = tail.indexOf(QLatin1Char('.'));
    // Cuts at the first dot: "*_old.html" leaves "_old.html", then "html", while "*.tar.gz" keeps
    // "tar.gz".
    if (dot >= 0)
        tail = tail.mid(dot + 1);
    return tail;
}

QString withExtension(const QString& fileName, const QStringList& patterns, const QString& defaultExt)
{
    if (fileName.isEmpty())
        return fileName;
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const QStringView last = QStringView(fileName).mid(slash + 1);
    // A path ending in a slash has no name to extend. A leading dot counts too, so ".profile"
    // stays as it is.
    if (last.isEmpty() || last.contains(QLatin1Char('.')))
        return fileName;
    QString ext = patterns.isEmpty() ? QString() : patternExtension(patterns.first());
    if (ext.isEmpty())
        ext = defaultExt;
    // A default given as ".html" must not produce "name..html".
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (ext.isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + ext;
}

} // namespace tw
