/*
 * Reads and writes the dialogs' option states and histories through an INI file, and keeps the
 * rules for a history list: newest first, no duplicates, no empty entries, at most 32. Encoding
 * and decoding mirror each other: entries are escaped before they are joined with TAB, and split
 * at TAB before they are unescaped.
 */
#include "search/SearchStore.h"

#include "common/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tw {

namespace {

constexpr char kSeparator = '\t';

// Takes an unsigned char because, where char is signed, UTF-8 bytes from 0x80 up would be
// negative, pass the test against 0x21 and be escaped needlessly.
bool needsEscape(unsigned char c)
{
    return c < 0x21 || c == '%' || c == '"' || c == '\'';
}

// A space (0x20) splits into the hex digits 2 and 0, so "a b" becomes "a%20b". '%' itself becomes
// "%25", which keeps a literal "%20" in an entry from turning into a space on decoding.
QByteArray encodeEntry(const QString& entry)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : entry.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        if (needsEscape(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace

SearchStore::SearchStore()
    : m_path(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/search.ini"))
{
}

SearchStore::SearchStore(QString path) : m_path(std::move(path))
{
}

QByteArray SearchStore::encodeHistory(const QStringList& history)
{
    QByteArray out;
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (i > 0)
            out += kSeparator;
        out += encodeEntry(history[i]);
    }
    return out;
}

QStringList SearchStore::decodeHistory(const QByteArray& value)
{
    QStringList history;
    if (value.isEmpty())
        return history;
    for (const QByteArray& part : value.split(kSeparator)) {
        const QString entry = QString::fromUtf8(QByteArray::fromPercentEncoding(part));
        // A hand-edited file may repeat entries or hold too many; the dialogs
        // rely on neither happening.
        if (!entry.isEmpty() && !history.contains(entry) && history.size() < kMaxHistory)
            history.append(entry);
    }
    return history;
}

void SearchStore::addToHistory(QStringList& history, const QString& text)
{
    if (text.isEmpty())
        return;
    // Removing before prepending moves a repeated text to the front instead of listing it twice:
    // adding "b" to a, b, c gives b, a, c.
    history.removeAll(text);
    history.prepend(text);
    while (history.size() > kMaxHistory)
        history.removeLast();
}

void SearchStore::load(Options& options, QStringList& searchItems, QStringList& replaceItems) const
{
    const IniFile ini(m_path);
    options.matchCase = ini.readBool("Options", "MatchCase", false);
    options.wholeWord = ini.readBool("Options", "WholeWord", false);
    options.noMatchZenkaku = ini.readBool("Options", "NoMatchZenkaku", false);
    options.includeCRLF = ini.readBool("Options", "IncludeCRLF", false);
    // Anything but backward is forward, the default direction.
    options.direction = ini.readInteger("Options", "Direction", 1) == 0 ? 0 : 1;
    searchItems = decodeHistory(ini.readString("SearchItems", "Text"));
    replaceItems = decodeHistory(ini.readString("ReplaceItems", "Text"));
}

void SearchStore::save(const Options& options, const QStringList& searchItems, const QStringList* replaceItems) const
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    IniFile ini(m_path);
    ini.writeBool("Options", "MatchCase", options.matchCase);
    ini.writeBool("Options", "WholeWord", options.wholeWord);
    ini.writeBool("Options", "NoMatchZenkaku", options.noMatchZenkaku);
    ini.writeBool("Options", "IncludeCRLF", options.includeCRLF);
    ini.writeInteger("Options", "Direction", options.direction);
    ini.writeString("SearchItems", "Text", encodeHistory(searchItems));
    // Skipping the key, rather than writing an empty value, is what leaves the stored replacement
    // history in place.
    if (replaceItems)
        ini.writeString("ReplaceItems", "Text", encodeHistory(*replaceItems));
    ini.save();
}

} // namespace tw
