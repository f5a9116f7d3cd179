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
#include <QHash>
#include <QList>
#include <QString>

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
    enum class LineKind { Other, Section, Key };
    struct Line {
        QByteArray text;   // as read or written, without its line end
        LineKind kind = LineKind::Other;
        QByteArray name;   // section or key name, trimmed, as spelled
        QByteArray folded; // name with ASCII letters lowered, for lookups
        QByteArray value;  // trimmed and unquoted
    };
    struct Section {
        Line header;
        std::vector<Line> body;
        // Body index of the first line of each key, and of the last key line:
        // new keys go right after it, so no key line ever moves on insertion.
        QHash<QByteArray, qsizetype> keyIndex;
        qsizetype lastKey = -1;

        void reindex();
    };

    static Line parseLine(QByteArray text);
    void load(QByteArrayView bytes);
    void reindexSections();
    const Line* findKey(QByteArrayView section, QByteArrayView key) const;
    Section* findSection(const QByteArray& folded);
    const Section* findSection(const QByteArray& folded) const;

    QString m_path;
    std::vector<Line> m_preamble; // lines before the first section: never found
    std::vector<Section> m_sections;
    QHash<QByteArray, qsizetype> m_sectionIndex; // first occurrence of each name
    bool m_dirty = false;
};

} // namespace tw
