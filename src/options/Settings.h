#pragma once

// The settings file's values, and the one table that reads and writes them.
//
// Each key of the file is one line of the table in Settings.cpp: its section,
// its key and the field that holds it, in the order a new file gets them. A
// key's default is its field's initial value, written once: below for the
// main window's own values, in Options.h for the options record, in
// print/PageLayout.h for the page layout the record holds. Reading starts
// from those defaults and keeps a field's default where the key is missing
// or its value unreadable; writing puts every key back. An existing file
// keeps its own order, and every line no key owns, as IniFile keeps them.
// The palette writes its own section (Colors); it is none of these.
//
// The values are screen-free and as the file holds them: colours as
// 0xBBGGRR integers, font sizes as stored, file names as QStrings that
// map the file's bytes back whole (common/NativePath.h). The main window
// turns them into its editor's state and back.

#include "options/Options.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tw {

class IniFile;

struct Settings {
    // [Position] the main window's frame, pixels
    int top = 100;
    int left = 100;
    int width = 600;
    int height = 550;
    // [Editor]
    int editorColor = 0x80FFFF;
    bool caretFree = false;
    bool caretEndStop = true; // the caret stops at a line's end rather than run on to the next
    int tabWidth = 8;
    // [EditFont]
    QString editFontName = QStringLiteral("FixedSys");
    int editFontColor = 0x000000;
    int editFontSize = 9;
    // [TagFont] tag words
    QString tagFontName = QStringLiteral("FixedSys");
    int tagFontColor = 0xFF0000;
    int tagFontSize = 9;
    int tagBackColor = 0x80FFFF;
    // [Tag]
    QString tagFileName = QStringLiteral("Html.Tag");
    // [Option] the print font, beside the options record's print values
    QString printFontName = QStringLiteral("FixedSys");
    int printFontSize = 9;
    // [Editor] MojiMax, [Option] and [Viewer]
    Options option;
    // [History] File0 to File9, the most recent first. Reading leaves empty
    // entries out; writing gives the missing ones an empty value.
    QStringList history;
    // [History] Encoding0 to Encoding9: the encoding each file was reopened
    // in, one entry per entry of `history` (empty: detected on opening). A
    // key is written only for an entry that has one; its number is that of
    // the entry's File key.
    QList<std::optional<FileEncoding>> historyEncodings;
};

// How many files the history keeps, and so how many keys it has.
inline constexpr int kHistoryKeys = 10;

Settings readSettings(const IniFile& ini);
void writeSettings(IniFile& ini, const Settings& settings);

} // namespace tw
