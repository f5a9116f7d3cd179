#pragma once

// A profile file ("key=value" lines under "[Section]" headers) read and
// written the way the Windows profile functions do, for the settings file, the
// palette section inside it, and the schema files of the CSV table.
//
// QSettings cannot serve: it reorders and escapes keys, and the order and
// layout of these files are part of their format. Everything is bytes. Names
// and values may be Shift-JIS, and values may be file-system path bytes; this
// class never converts an encoding. Every line the program does not rewrite
// (comments, blank lines, garbage) is saved back byte for byte.
//
// Reading never throws, whatever the file holds; only save() does.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <unordered_map>
#include <vector>

namespace tw {

class IniFile {
public:
    IniFile() = default;
    // A missing or unreadable file reads as empty, so every reader gets its
    // default; the error, if any, surfaces when save() tries to write.
    explicit IniFile(QString path);
    static IniFile fromBytes(QByteArrayView bytes);

    const QString& fileName() const noexcept { return m_path; }

    // Names compare without regard to ASCII case and with surrounding blanks
    // trimmed. Only the first of duplicate sections, and the first of duplicate
    // keys within it, is seen by readers and changed by writers.
    QByteArray readString(QByteArrayView section, QByteArrayView key, const QByteArray& defaultValue = {}) const;
    // Decimal with an optional sign, or hexadecimal after "0x" up to
    // 0xFFFFFFFF (taken as a 32-bit int, so it may come out negative). Anything
    // else, or a decimal outside the int range, gives the default.
    int readInteger(QByteArrayView section, QByteArrayView key, int defaultValue) const;
    bool readBool(QByteArrayView section, QByteArrayView key, bool defaultValue) const;

    bool sectionExists(QByteArrayView section) const;
    bool valueExists(QByteArrayView section, QByteArrayView key) const;
    // File order, each name once, spelled as at its first occurrence.
    QList<QByteArray> sections() const;
    QList<QByteArray> keys(QByteArrayView section) const;

    // The value is written as given, without quotes or escapes, except that
    // CR, LF and NUL become spaces (in names too): any of them would end the
    // line, or for NUL the whole text, on the next reading. An existing key
    // keeps the file's spelling; a new key goes right after the last key line
    // of its section, ahead of any blank or comment lines that close it; a new
    // section goes at the end of the file. The key must not be blank nor
    // contain '=', nor the section contain ']': neither could be found again.
    void writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    void writeInteger(QByteArrayView section, QByteArrayView key, int value);
    void writeBool(QByteArrayView section, QByteArrayView key, bool value);
    // Every occurrence goes, so that afterwards the name is not found at all.
    void eraseSection(QByteArrayView section);
    void deleteKey(QByteArrayView section, QByteArrayView key);

    bool isDirty() const noexcept { return m_dirty; }
    QByteArray toBytes() const;
    // Throws FileError; through FileWriter, so a failed save leaves the old file whole.
    void save();

private:
    // The file's bytes are kept as read, each line a span of them, and only
    // rewritten lines carry bytes of their own: a settings file of a million
    // sections then costs a few times its size, not a few objects a line.
    // Names and values are found again in a line's bytes when asked for.
    enum class LineKind : quint8 { Other, Section, Key };
    struct Line {
        qint64 start = 0;        // in m_bytes, or in m_written when `written`
        quint64 length : 55 = 0; // without the line end
        quint64 written : 1 = 0;
        quint64 kind : 8 = 0; // a LineKind
    };
    struct Parsed {
        LineKind kind = LineKind::Other;
        QByteArrayView name;  // section or key name, trimmed, as spelled
        QByteArrayView value; // trimmed and unquoted
    };

    // Names compared by their folded spelling: an open-addressing table of
    // entries (section ordinals, or a section's body offsets), each found
    // through a caller's test of whether an entry's name is the one asked.
    class NameTable {
    public:
        void reset(qsizetype expected);
        // Full when one more entry would fill half the slots: the owner
        // then makes the table anew at a larger size.
        bool full() const noexcept;
        template <class Same>
        qsizetype find(quint64 hash, Same&& same) const;
        void insert(quint64 hash, qsizetype entry);

    private:
        std::vector<qint32> m_slots; // entry + 1; 0 is free
        qsizetype m_count = 0;
    };

    static Parsed parse(QByteArrayView text);
    QByteArrayView textOf(const Line& line) const;
    Line addLine(QByteArrayView text);
    void load(QByteArrayView bytes);
    qsizetype bodyBegin(qsizetype section) const { return m_headers[section] + 1; }
    qsizetype bodyEnd(qsizetype section) const;
    QByteArrayView sectionName(qsizetype section) const;
    void rebuildSectionTable();
    qsizetype findSection(QByteArrayView foldedName) const;
    qsizetype findKeyLine(qsizetype section, QByteArrayView foldedKey) const;
    const NameTable* keyTable(qsizetype section) const;
    std::optional<Parsed> findKey(QByteArrayView section, QByteArrayView key) const;

    QString m_path;
    QByteArray m_bytes;   // the file as read, up to any NUL
    QByteArray m_written; // the bytes of lines written since
    std::vector<Line> m_lines;
    std::vector<qsizetype> m_headers; // line of each section's header, in file order
    NameTable m_sectionTable;         // first section of each name
    // Key tables of large sections, made when first asked for and dropped
    // when a key line of theirs goes; small sections are searched line by line.
    mutable std::unordered_map<qsizetype, NameTable> m_keyTables;
    bool m_dirty = false;
};

} // namespace tw
