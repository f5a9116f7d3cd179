/*
 * Carries settings between an IniFile and a Settings value through a single constant table of Key
 * entries. Each Key holds two closures, one that reads its field from the file and one that writes
 * it back, and the type of the member pointer given in the table picks the constructor that builds
 * them. readSettings runs the read closures over a default-constructed Settings; writeSettings
 * runs the write closures of the same table, so the two directions cannot drift apart. Text fields
 * pass through decode on the way in and encode on the way out.
 */
#include "options/Settings.h"

#include "common/IniFile.h"
#include "common/NativePath.h"
#include "common/ShiftJis.h"

#include <QFile>

#include <functional>
#include <type_traits>
#include <vector>

namespace tw {

namespace {

// How a text value is held in the file.
enum class Text {
    ShiftJis, // font names, as the file always held them
    Path,     // file-system bytes, kept whole where they are not UTF-8
    Local,    // the browser command, in the locale's encoding
};

// Must stay the mirror of encode, case by case: a value read one way and written another would
// change the file's bytes on each round trip. Local leaves the switch by its break and takes the
// return below it.
QString decode(const QByteArray& bytes, Text text)
{
    switch (text) {
    case Text::ShiftJis: return sjis::toUnicode(bytes);
    case Text::Path: return pathFromNative(bytes);
    case Text::Local: break;
    }
    return QFile::decodeName(bytes);
}

QByteArray encode(const QString& value, Text text)
{
    switch (text) {
    case Text::ShiftJis: return sjis::fromUnicode(value);
    case Text::Path: return nativePath(value);
    case Text::Local: break;
    }
    return QFile::encodeName(value);
}

// The options record's fields, and the page layout's that it holds, live in
// Settings::option; the rest in Settings itself.
template <class Record, class Holder>
auto& holderOf(Holder& settings)
{
    // The test is for a base, not for the same type, because &Options::member has the type of the
    // class that declares the member. A field Options inherits deduces Record as that base class,
    // which must still lead to settings.option. Options itself also passes, since a class counts
    // as its own base here.
    if constexpr (std::is_base_of_v<Record, Options>)
        return settings.option;
    else
        return settings;
}

// One key of the file and the field that holds it.
class Key {
public:
    // The closures copy the section and key pointers, not the characters, so both must outlive the
    // Key; the table's string literals do.
    template <class Record>
    Key(const char* section, const char* key, int Record::*field)
        : m_read([=](const IniFile& ini, Settings& s) {
              // The field's present value is handed over as the fallback, so it must already hold
              // the default when this runs.
              int& value = holderOf<Record>(s).*field;
              value = ini.readInteger(section, key, value);
          }),
          m_write([=](IniFile& ini, const Settings& s) { ini.writeInteger(section, key, holderOf<Record>(s).*field); })
    {
    }

    template <class Record>
    Key(const char* section, const char* key, bool Record::*field)
        : m_read([=](const IniFile& ini, Settings& s) {
              bool& value = holderOf<Record>(s).*field;
              value = ini.readBool(section, key, value);
          }),
          m_write([=](IniFile& ini, const Settings& s) { ini.writeBool(section, key, holderOf<Record>(s).*field); })
    {
    }

    template <class Record>
    Key(const char* section, const char* key, QString Record::*field, Text text)
        : m_read([=](const IniFile& ini, Settings& s) {
              // Presence is tested rather than emptiness, so a key that exists with an empty value
              // empties the field, while a missing key leaves the default.
              if (ini.valueExists(section, key))
                  holderOf<Record>(s).*field = decode(ini.readString(section, key), text);
          }),
          m_write([=](IniFile& ini, const Settings& s) {
              ini.writeString(section, key, encode(holderOf<Record>(s).*field, text));
          })
    {
    }

    // Numbered keys, `key`0 to `key`count-1, each a file name, and beside
    // them `encodingKey`0 to `encodingKey`count-1, each the charset name of
    // that entry's encoding where it has one.
    Key(const char* section, const char* key, QStringList Settings::*field, const char* encodingKey,
        QList<std::optional<FileEncoding>> Settings::*encodings, int count)
        : m_read([=](const IniFile& ini, Settings& s) {
              for (int i = 0; i < count; ++i) {
                  const QByteArray entry = ini.readString(section, key + QByteArray::number(i));
                  // Skipping before either append keeps the two lists in step. With File0 and
                  // File2 filled and File1 empty, the lists get two entries each, the second from
                  // File2 and Encoding2; the next write numbers it 1.
                  if (entry.isEmpty())
                      continue;
                  (s.*field).append(pathFromNative(entry));
                  (s.*encodings)
                      .append(encodingForCharset(ini.readString(section, encodingKey + QByteArray::number(i))));
              }
          }),
          m_write([=](IniFile& ini, const Settings& s) {
              const QStringList& list = s.*field;
              // The loop runs over the slots, not the list: entries past count are not written,
              // and slots past the list's end are blanked so that old names do not linger.
              for (int i = 0; i < count; ++i)
                  ini.writeString(section, key + QByteArray::number(i),
                                  i < list.size() ? nativePath(list.at(i)) : QByteArray());
              const QList<std::optional<FileEncoding>>& kept = s.*encodings;
              for (int i = 0; i < count; ++i) {
                  const QByteArray name = encodingKey + QByteArray::number(i);
                  // An old encoding key has to go when its slot has none, or it would attach to
                  // whichever file now has that number. If a new file without an encoding pushes
                  // the first entry down, Encoding0 is deleted and its charset is written as
                  // Encoding1. The encoding list may be shorter than the file list, hence both
                  // bounds.
                  if (i < list.size() && i < kept.size() && kept.at(i))
                      ini.writeString(section, name, charsetName(*kept.at(i)));
                  else if (ini.valueExists(section, name))
                      ini.deleteKey(section, name);
              }
          })
    {
    }

    // A file encoding by its charset name. Only the encodings a pure-ASCII
    // file can be are taken; another or unknown name keeps the default.
    template <class Record>
    Key(const char* section, const char* key, FileEncoding Record::*field)
        : m_read([=](const IniFile& ini, Settings& s) {
              const std::optional<FileEncoding> named = encodingForCharset(ini.readString(section, key));
              if (named && !isConvertedEncoding(*named))
                  holderOf<Record>(s).*field = *named;
          }),
          m_write([=](IniFile& ini, const Settings& s) {
              ini.writeString(section, key, charsetName(holderOf<Record>(s).*field));
          })
    {
    }

    void read(const IniFile& ini, Settings& settings) const { m_read(ini, settings); }
    void write(IniFile& ini, const Settings& settings) const { m_write(ini, settings); }

private:
    // std::function hides the field's type, which lets keys for numbers, flags, text and lists
    // share one vector.
    std::function<void(const IniFile&, Settings&)> m_read;
    std::function<void(IniFile&, const Settings&)> m_write;
};

const std::vector<Key>& keys()
{
    // Built once, at the first call. A field without a line here is neither read nor written, and
    // a text field needs its Text argument to match a constructor.
    static const std::vector<Key> table = {
        {"Position", "Top", &Settings::top},
        {"Position", "Left", &Settings::left},
        {"Position", "Width", &Settings::width},
        {"Position", "Height", &Settings::height},
        {"Editor", "Color", &Settings::editorColor},
        {"Editor", "CaretFree", &Settings::caretFree},
        {"Editor", "CaretEndStop", &Settings::caretEndStop},
        {"Editor", "Tab", &Settings::tabWidth},
        {"Editor", "MojiMax", &Options::wrapWidth},
        {"EditFont", "Name", &Settings::editFontName, Text::ShiftJis},
        {"EditFont", "Color", &Settings::editFontColor},
        {"EditFont", "Size", &Settings::editFontSize},
        {"TagFont", "Name", &Settings::tagFontName, Text::ShiftJis},
        {"TagFont", "Color", &Settings::tagFontColor},
        {"TagFont", "Size", &Settings::tagFontSize},
        {"TagFont", "BkColor", &Settings::tagBackColor},
        {"Tag", "FileName", &Settings::tagFileName, Text::Path},
        {"Option", "LeftMargin", &Options::leftMargin},
        {"Option", "UpperMargin", &Options::upperMargin},
        {"Option", "LineMargin", &Options::lineMargin},
        {"Option", "PrintFontName", &Settings::printFontName, Text::ShiftJis},
        {"Option", "PrintFontSize", &Settings::printFontSize},
        {"Option", "PrintColMax", &Options::printColMax},
        {"Option", "PrintRowMax", &Options::printRowMax},
        {"Option", "WebB", &Options::browserCommand, Text::Local},
        {"Option", "WebSave", &Options::saveBeforeBrowse},
        {"Option", "DefaultEncoding", &Options::defaultEncoding},
        {"Viewer", "Left", &Options::viewerLeft},
        {"Viewer", "Top", &Options::viewerTop},
        {"Viewer", "Height", &Options::viewerHeight},
        {"Viewer", "Width", &Options::viewerWidth},
        {"Viewer", "NewTagwright", &Options::sendToNewInstance},
        {"Viewer", "LeftReturn", &Options::viewerWrapsAtWindow},
        {"Viewer", "MaxCol", &Options::viewerWrapColumn},
        {"Viewer", "FontName", &Options::viewerFontName, Text::ShiftJis},
        {"Viewer", "FontSize", &Options::viewerFontSize},
        {"History", "File", &Settings::history, "Encoding", &Settings::historyEncodings, kHistoryKeys},
    };
    return table;
}

} // namespace

Settings readSettings(const IniFile& ini)
{
    // Has to start fresh: the initial values serve as the fallbacks, and the history key appends
    // to its lists, so reading into a used Settings would double the entries.
    Settings settings;
    for (const Key& key : keys())
        key.read(ini, settings);
    return settings;
}

void writeSettings(IniFile& ini, const Settings& settings)
{
    for (const Key& key : keys())
        key.write(ini, settings);
}

} // namespace tw
