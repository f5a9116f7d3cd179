#pragma once

// What the find and replace dialogs remember between runs: their option
// states and their two input histories. It lives in a file of its own, apart
// from the program's settings, so that the dialogs stay usable (and testable)
// without the main window's settings.
//
// File format, through IniFile:
//   [Options]      MatchCase, WholeWord, NoMatchZenkaku, IncludeCRLF (0/1),
//                  Direction (0 backward, 1 forward)
//   [SearchItems]  Text = the search history
//   [ReplaceItems] Text = the replacement history
// A history is one value: its entries, newest first, as UTF-8, joined by TAB.
// IniFile keeps a value on one line and trims and unquotes it, so inside an
// entry every byte below 0x21 (TAB, CR, LF, blanks), '%' and both quote marks
// are percent-encoded; TAB then never occurs inside an entry, and no entry
// loses a leading or trailing blank or its quotes on the way back.

#include <QString>
#include <QStringList>

namespace tw {

class SearchStore {
public:
    static constexpr int kMaxHistory = 32;

    struct Options {
        bool matchCase = false;
        bool wholeWord = false;
        bool noMatchZenkaku = false;
        bool includeCRLF = false;
        int direction = 1; // 0 backward, 1 forward
        friend bool operator==(const Options&, const Options&) = default;
    };

    // The per-user file search.ini in the application's config directory.
    SearchStore();
    explicit SearchStore(QString path);

    const QString& fileName() const noexcept { return m_path; }

    // A missing or unreadable file gives the defaults and empty histories.
    void load(Options& options, QStringList& searchItems, QStringList& replaceItems) const;
    // Only the replace dialog has a replacement history to write: the find
    // dialog passes nullptr and leaves the stored one alone. Throws FileError.
    void save(const Options& options, const QStringList& searchItems, const QStringList* replaceItems) const;

    // Puts `text` first, removing an equal entry (compared exactly, with case)
    // and dropping the oldest beyond MaxHistory. An empty text changes nothing.
    static void addToHistory(QStringList& history, const QString& text);

    static QByteArray encodeHistory(const QStringList& history);
    static QStringList decodeHistory(const QByteArray& value);

private:
    QString m_path;
};

} // namespace tw
