/*
 * Holds an INI text as a list of lines and answers lookups by section and key, so that what a
 * write does not touch keeps its bytes, comments and garbage included. A loaded line is a span of
 * m_bytes, an added or changed one a span of m_written; parse() works out names and values again
 * whenever they are needed. A lookup folds the names, finds the section through a hash table, then
 * the key by a scan or a cached table, and the first of several equal names wins. Writes edit the
 * line list and must keep m_headers, the section table and the key tables in step with it. Nothing
 * goes to the disk before save().
 */
#include "common/IniFile.h"

#include "common/FileBytes.h"
#include "common/FileErrors.h"
#include "common/FileReader.h"
#include "common/HexNumber.h"
#include "common/ShiftJis.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace tw {

namespace {

bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

// Returns a part of the caller's bytes, not a copy, so the result lives only as long as they do.
QByteArrayView trimmed(QByteArrayView v) noexcept
{
    while (!v.isEmpty() && isBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isBlank(v.back()))
        v.chop(1);
    return v;
}

// The second byte of a Shift-JIS character may be an ASCII letter or ']', so
// both folding and the search for ']' step over double-byte characters whole;
// otherwise two different Japanese names could compare equal, or a name could
// be cut in the middle of a character.
QByteArray folded(QByteArrayView name)
{
    QByteArray out(name.data(), name.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        // The bytes 0x83 0x41 stay as they are although 0x41 is 'A'. A lead byte that ends the
        // name has no partner and is kept as a single byte. The length never changes, which
        // sameFolded() relies on.
        if (sjis::isLeadByte(b) && i + 1 < out.size())
            ++i;
        else if (b >= 'A' && b <= 'Z')
            out[i] = char(b - 'A' + 'a');
    }
    return out;
}

qsizetype findCloseBracket(QByteArrayView v) noexcept
{
    for (qsizetype i = 0; i < v.size(); ++i) {
        const auto b = static_cast<unsigned char>(v[i]);
        if (sjis::isLeadByte(b) && i + 1 < v.size())
            ++i;
        else if (b == ']')
            return i;
    }
    return -1;
}

// Any of these bytes would end the line (or, for NUL, the whole text) when
// the file is next read, so what the caller gives can never break the file.
QByteArray oneLine(QByteArrayView v)
{
    QByteArray out(v.data(), v.size());
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    return out;
}

// Names given by callers go through the same trimming as names in the file.
QByteArray callerName(QByteArrayView name)
{
    // Line ends turn into blanks before the trimming, so a stray one at either end of a name goes
    // away: "Size\n" looks up "size".
    return folded(trimmed(oneLine(name)));
}

// Takes a signed decimal or an unsigned 0x number and gives nothing for any other text, including
// an empty value, a lone sign or trailing letters. "-0x10" takes the decimal way and fails at the
// 'x'.
std::optional<int> parseInteger(QByteArrayView v)
{
    v = trimmed(v);
    // A bare "0x" is too short for this branch and fails below as a decimal. "0xFFFFFFFF" comes
    // back as -1, the same 32 bits in an int.
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        const std::optional<quint32> n = parseHexNumber(v.sliced(2));
        if (!n)
            return std::nullopt;
        // Colours are written as 0xRRGGBB, and all 32 bits must come back.
        return static_cast<int>(*n);
    }
    bool negative = false;
    if (!v.isEmpty() && (v[0] == '-' || v[0] == '+')) {
        negative = v[0] == '-';
        v = v.sliced(1);
    }
    if (v.isEmpty())
        return std::nullopt;
    qint64 n = 0;
    for (const char c : v) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
        // The limit is one above the largest int, so the digits of -2147483648 get through;
        // without a minus the same digits are refused after the loop. Checking at each digit also
        // keeps n far from overflowing 64 bits.
        if (n > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        n = -n;
    if (n > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(n);
}

// The folded spelling of a name compared with an already folded one, and
// hashed, without making the folded copy.
template <class OnByte>
void forEachFolded(QByteArrayView name, OnByte&& onByte)
{
    // Must step through the name exactly as folded() does, or a name would hash or compare
    // differently from its folded copy. onByte is called once for each byte, in order.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (sjis::isLeadByte(b) && i + 1 < name.size()) {
            onByte(b);
            onByte(static_cast<unsigned char>(name[++i]));
        } else {
            onByte((b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b - 'A' + 'a') : b);
        }
    }
}

// Folding a folded name changes nothing, so the raw and the folded spelling give the same hash and
// callers may pass either.
quint64 foldedHash(QByteArrayView name)
{
    quint64 h = 14695981039346656037ull; // FNV-1a
    forEachFolded(name, [&h](unsigned char b) {
        h ^= b;
        h *= 1099511628211ull;
    });
    return h;
}

bool sameFolded(QByteArrayView name, QByteArrayView foldedName)
{
    // Folding keeps the length, so names of different sizes cannot match; equal sizes also keep
    // the index into foldedName in range below.
    if (name.size() != foldedName.size())
        return false;
    qsizetype at = 0;
    bool same = true;
    forEachFolded(name, [&](unsigned char b) { same = same && static_cast<unsigned char>(foldedName[at++]) == b; });
    return same;
}

// Key tables pay off only past a few dozen lines.
constexpr qsizetype kKeyTableFrom = 32;

} // namespace

// ---- NameTable ----

void IniFile::NameTable::reset(qsizetype expected)
{
    // The capacity is a power of two because find() and insert() wrap with a mask, and it leaves
    // at least half of the slots empty. 32 expected names need 66 slots and get 128.
    qsizetype capacity = 16;
    while (capacity < expected * 2 + 2)
        capacity *= 2;
    m_slots.assign(std::size_t(capacity), 0);
    m_count = 0;
}

// True when one more entry would fill over half of the slots: with 16 slots the eighth entry still
// fits and the ninth does not. Ask before each insert(). A table without slots counts as full, so
// the first section written after a failed load leads to a rebuild that creates them.
bool IniFile::NameTable::full() const noexcept
{
    return (m_count + 1) * 2 > qsizetype(m_slots.size());
}

template <class Same>
qsizetype IniFile::NameTable::find(quint64 hash, Same&& same) const
{
    // When reading the file throws, load() has not run and there are no slots to probe.
    if (m_slots.empty())
        return -1;
    const std::size_t mask = m_slots.size() - 1;
    // Linear probing: a slot holds the entry number plus one, and 0 means empty and ends the
    // search. The loop has no other end for a name that is absent, so the table must never fill
    // up. Hashes are not stored; same() decides on the name itself.
    for (std::size_t i = std::size_t(hash) & mask;; i = (i + 1) & mask) {
        const qint32 slot = m_slots[i];
        if (slot == 0)
            return -1;
        if (same(qsizetype(slot) - 1))
            return qsizetype(slot) - 1;
    }
}

void IniFile::NameTable::insert(quint64 hash, qsizetype entry)
{
    // Does not look for an equal name. Callers run find() first and insert only what is absent,
    // which is how the first of several duplicates stays the one found.
    Q_ASSERT(!full());
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = std::size_t(hash) & mask;
    while (m_slots[i] != 0)
        i = (i + 1) & mask;
    m_slots[i] = qint32(entry + 1);
    ++m_count;
}

// ---- Lines ----

IniFile::Parsed IniFile::parse(QByteArrayView v)
{
    // The name and value returned are views into v. Blank lines, lines starting with ';' and lines
    // without a usable name leave with the default kind and are kept only as text.
    Parsed line;
    while (!v.isEmpty() && isBlank(v.front()))
        v = v.sliced(1);
    if (v.isEmpty() || v.front() == ';')
        return line;
    if (v.front() == '[') {
        v = v.sliced(1);
        // A header without ']' still opens a section named by the rest of the
        // line: a truncated header then keeps its keys together under a name
        // rather than spilling them into the section above.
        const qsizetype close = findCloseBracket(v);
        if (close >= 0)
            v = v.first(close);
        // Whatever follows the ']' is ignored, so "[ View ] x" is named "View".
        line.kind = LineKind::Section;
        line.name = trimmed(v);
        return line;
    }
    // The first '=' splits the line: "a=b=c" has the key "a" and the value "b=c". A plain byte
    // search will do here, since the second byte of a Shift-JIS character is never as low as '='.
    const qsizetype eq = v.indexOf('=');
    if (eq < 0)
        return line;
    const QByteArrayView name = trimmed(v.first(eq));
    // "=value" names nothing a reader could ask for; it stays as garbage.
    if (name.isEmpty())
        return line;
    QByteArrayView value = trimmed(v.sliced(eq + 1));
    // One matching pair of quotes is taken off after the trimming, so blanks inside the quotes
    // survive. The size check keeps a lone quote from counting as both ends.
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        value = value.sliced(1, value.size() - 2);
    line.kind = LineKind::Key;
    line.name = name;
    line.value = value;
    return line;
}

// The view points into m_bytes or m_written. addLine() appends to m_written and may move it, so do
// not keep a view of a written line across that call.
QByteArrayView IniFile::textOf(const Line& line) const
{
    const QByteArray& from = line.written ? m_written : m_bytes;
    return QByteArrayView(from.constData() + line.start, qsizetype(line.length));
}

// Only stores the text and describes it; the caller puts the result into m_lines and, for a
// header, its index into m_headers. The text of a replaced line stays behind in m_written, which
// does not shrink here.
IniFile::Line IniFile::addLine(QByteArrayView text)
{
    Line line;
    line.start = m_written.size();
    line.length = quint64(text.size());
    line.written = 1;
    line.kind = quint64(parse(text).kind);
    m_written.append(text);
    return line;
}

// A section runs up to the next header line, or to the end of the list for the last one, so every
// insertion or removal has to correct the later entries of m_headers.
qsizetype IniFile::bodyEnd(qsizetype section) const
{
    return section + 1 < qsizetype(m_headers.size()) ? m_headers[std::size_t(section) + 1] : qsizetype(m_lines.size());
}

QByteArrayView IniFile::sectionName(qsizetype section) const
{
    return parse(textOf(m_lines[std::size_t(m_headers[std::size_t(section)])])).name;
}

// ---- Loading ----

IniFile::IniFile(QString path) : m_path(std::move(path))
{
    // A settings file that cannot be read (missing, a FIFO, too large) gives
    // the defaults, as a missing one always has; it must never hang start-up.
    try {
        m_bytes = readWholeFile(m_path);
        load(m_bytes);
    } catch (const FileError&) {
    }
}

IniFile IniFile::fromBytes(QByteArrayView bytes)
{
    IniFile ini;
    ini.m_bytes = bytes.toByteArray();
    ini.load(ini.m_bytes);
    return ini;
}

// The bytes must be those of m_bytes, because each line keeps only its offset into them. Text from
// the first NUL on is dropped, and the view is taken again after the cut.
void IniFile::load(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
        m_bytes.truncate(nul);
        bytes = m_bytes;
    }

    // Counted first, so that the line list is made once at its size.
    const auto forEachLine = [&bytes](auto&& onLine) {
        qsizetype start = 0;
        while (start < bytes.size()) {
            qsizetype end = start;
            while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
                ++end;
            onLine(start, end);
            // CR, LF and CR LF each end one line; without this step CR LF would add an empty line.
            // A line end at the very end of the text starts no further line.
            if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
                ++end;
            start = end + 1;
        }
    };
    qsizetype lines = 0;
    qsizetype sections = 0;
    forEachLine([&](qsizetype start, qsizetype end) {
        ++lines;
        qsizetype i = start;
        while (i < end && isBlank(bytes[i]))
            ++i;
        // Tests for a header as parse() does, by the first byte that is not blank, but the count
        // only sizes the reservation.
        sections += i < end && bytes[i] == '[';
    });
    m_lines.reserve(std::size_t(lines));
    m_headers.reserve(std::size_t(sections));
    forEachLine([&](qsizetype start, qsizetype end) {
        Line line;
        line.start = start;
        line.length = quint64(end - start);
        const LineKind kind = parse(bytes.sliced(start, end - start)).kind;
        line.kind = quint64(kind);
        if (kind == LineKind::Section)
            m_headers.push_back(qsizetype(m_lines.size()));
        m_lines.push_back(line);
    });
    rebuildSectionTable();
}

void IniFile::rebuildSectionTable()
{
    m_sectionTable.reset(qsizetype(m_headers.size()));
    for (qsizetype s = 0; s < qsizetype(m_headers.size()); ++s) {
        const QByteArray name = folded(sectionName(s));
        const quint64 hash = foldedHash(name);
        const auto same = [&](qsizetype other) { return sameFolded(sectionName(other), name); };
        // With two sections of one name only the first enters the table, so keys under the second
        // are not found by reads.
        if (m_sectionTable.find(hash, same) < 0)
            m_sectionTable.insert(hash, s);
    }
}

// ---- Finding ----

qsizetype IniFile::findSection(QByteArrayView foldedName) const
{
    return m_sectionTable.find(foldedHash(foldedName),
                               [&](qsizetype s) { return sameFolded(sectionName(s), foldedName); });
}

// Gives nullptr for a short section, which the caller then scans. A table is built at the first
// lookup and kept, so even a const read can change m_keyTables. Its entries are offsets from the
// start of the section's body, so it stays valid when lines are added or removed in earlier
// sections.
const IniFile::NameTable* IniFile::keyTable(qsizetype section) const
{
    const qsizetype begin = bodyBegin(section);
    const qsizetype end = bodyEnd(section);
    if (end - begin < kKeyTableFrom)
        return nullptr;
    const auto found = m_keyTables.find(section);
    if (found != m_keyTables.end())
        return &found->second;
    NameTable& table = m_keyTables[section];
    table.reset(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        const Line& line = m_lines[std::size_t(i)];
        if (LineKind(line.kind) != LineKind::Key)
            continue;
        const QByteArrayView name = parse(textOf(line)).name;
        const QByteArray foldedName = folded(name);
        const quint64 hash = foldedHash(foldedName);
        const auto same = [&](qsizetype offset) {
            return sameFolded(parse(textOf(m_lines[std::size_t(begin + offset)])).name, foldedName);
        };
        if (table.find(hash, same) < 0)
            table.insert(hash, i - begin);
    }
    return &table;
}

// Returns an index into m_lines, or -1. The key must already be folded, and the scan and the table
// both give the first of several equal keys.
qsizetype IniFile::findKeyLine(qsizetype section, QByteArrayView foldedKey) const
{
    const qsizetype begin = bodyBegin(section);
    const auto nameAt = [this](qsizetype i) { return parse(textOf(m_lines[std::size_t(i)])).name; };
    if (const NameTable* table = keyTable(section)) {
        const qsizetype offset =
            table->find(foldedHash(foldedKey), [&](qsizetype o) { return sameFolded(nameAt(begin + o), foldedKey); });
        return offset < 0 ? -1 : begin + offset;
    }
    for (qsizetype i = begin, end = bodyEnd(section); i < end; ++i)
        if (LineKind(m_lines[std::size_t(i)].kind) == LineKind::Key && sameFolded(nameAt(i), foldedKey))
            return i;
    return -1;
}

std::optional<IniFile::Parsed> IniFile::findKey(QByteArrayView section, QByteArrayView key) const
{
    const qsizetype s = findSection(callerName(section));
    if (s < 0)
        return std::nullopt;
    const qsizetype i = findKeyLine(s, callerName(key));
    if (i < 0)
        return std::nullopt;
    return parse(textOf(m_lines[std::size_t(i)]));
}

QByteArray IniFile::readString(QByteArrayView section, QByteArrayView key, const QByteArray& defaultValue) const
{
    const std::optional<Parsed> line = findKey(section, key);
    // The default stands in only for a missing key; "key=" gives an empty string.
    return line ? line->value.toByteArray() : defaultValue;
}

int IniFile::readInteger(QByteArrayView section, QByteArrayView key, int defaultValue) const
{
    const std::optional<Parsed> line = findKey(section, key);
    if (!line)
        return defaultValue;
    // A value that is no number, or does not fit, gives the default just as a missing key does.
    return parseInteger(line->value).value_or(defaultValue);
}

bool IniFile::readBool(QByteArrayView section, QByteArrayView key, bool defaultValue) const
{
    // Any number but 0 is true. A word such as "true" is no number and gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::sectionExists(QByteArrayView section) const
{
    return findSection(callerName(section)) >= 0;
}

bool IniFile::valueExists(QByteArrayView section, QByteArrayView key) const
{
    return findKey(section, key).has_value();
}

QList<QByteArray> IniFile::sections() const
{
    QList<QByteArray> names;
    for (qsizetype s = 0; s < qsizetype(m_headers.size()); ++s) {
        const QByteArrayView name = sectionName(s);
        // Lists a repeated name once, at its first place and in that spelling, because the lookup
        // leads back only to the first header.
        if (findSection(folded(name)) == s)
            names.append(name.toByteArray());
    }
    return names;
}

QList<QByteArray> IniFile::keys(QByteArrayView section) const
{
    QList<QByteArray> names;
    const qsizetype s = findSection(callerName(section));
    if (s < 0)
        return names;
    for (qsizetype i = bodyBegin(s), end = bodyEnd(s); i < end; ++i) {
        if (LineKind(m_lines[std::size_t(i)].kind) != LineKind::Key)
            continue;
        const QByteArrayView name = parse(textOf(m_lines[std::size_t(i)])).name;
        if (findKeyLine(s, folded(name)) == i)
            names.append(name.toByteArray());
    }
    return names;
}

// ---- Writing ----

void IniFile::writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    // Trimmed but not folded, so a new section or key is stored in the caller's letter case; the
    // folded copies below serve only for finding.
    const QByteArray sectionName = trimmed(oneLine(section)).toByteArray();
    const QByteArray keyName = trimmed(oneLine(key)).toByteArray();
    const QByteArray text = oneLine(value);
    Q_ASSERT(!sectionName.contains(']'));
    Q_ASSERT(!keyName.isEmpty() && !keyName.contains('=') && !keyName.startsWith('[') && !keyName.startsWith(';'));

    const QByteArray sectionKey = folded(sectionName);
    const QByteArray keyKey = folded(keyName);
    const qsizetype s = findSection(sectionKey);
    if (s < 0) {
        // The index is taken before the header line is pushed, so it is the line's own position.
        // The rebuild below reads m_headers and thus already covers the new section; inserting it
        // as well would enter it twice.
        m_headers.push_back(qsizetype(m_lines.size()));
        m_lines.push_back(addLine('[' + sectionName + ']'));
        m_lines.push_back(addLine(keyName + '=' + text));
        if (m_sectionTable.full())
            rebuildSectionTable();
        else
            m_sectionTable.insert(foldedHash(sectionKey), qsizetype(m_headers.size()) - 1);
        m_dirty = true;
        return;
    }

    const qsizetype found = findKeyLine(s, keyKey);
    if (found >= 0) {
        Line& line = m_lines[std::size_t(found)];
        // Keeps the key as spelled in the file, not as the caller wrote it. The whole line is
        // compared, so writing the value that "Size=5" already has changes nothing and leaves
        // m_dirty alone.
        const QByteArray replaced = parse(textOf(line)).name.toByteArray() + '=' + text;
        if (replaced != textOf(line)) {
            line = addLine(replaced);
            m_dirty = true;
        }
        return;
    }

    // A new key goes after the last key line; only lines that are no keys
    // follow it, so no key line of the section moves.
    const qsizetype begin = bodyBegin(s);
    // For a body of "a=1", "b=2" and an empty line, the new key goes in before the empty line.
    // Without any key line it goes to the start of the body.
    qsizetype at = bodyEnd(s);
    while (at > begin && LineKind(m_lines[std::size_t(at) - 1].kind) != LineKind::Key)
        --at;
    m_lines.insert(m_lines.begin() + at, addLine(keyName + '=' + text));
    for (std::size_t later = std::size_t(s) + 1; later < m_headers.size(); ++later)
        ++m_headers[later];
    const auto table = m_keyTables.find(s);
    if (table != m_keyTables.end()) {
        // A full table is dropped, and the next lookup builds a larger one. Otherwise the new key
        // is added as an offset, and the offsets already there still hold.
        if (table->second.full())
            m_keyTables.erase(table);
        else
            table->second.insert(foldedHash(keyKey), at - begin);
    }
    m_dirty = true;
}

void IniFile::writeInteger(QByteArrayView section, QByteArrayView key, int value)
{
    writeString(section, key, QByteArray::number(value));
}

void IniFile::writeBool(QByteArrayView section, QByteArrayView key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

// Removes every section of this name, not just the first; otherwise a later duplicate would come
// into view.
void IniFile::eraseSection(QByteArrayView section)
{
    const QByteArray name = callerName(section);
    if (findSection(name) < 0)
        return;
    // One pass over the lines, so that erasing stays linear however many
    // sections go.
    std::vector<qsizetype> kept;
    std::size_t out = m_headers.empty() ? m_lines.size() : std::size_t(m_headers.front());
    for (qsizetype s = 0; s < qsizetype(m_headers.size()); ++s) {
        const qsizetype begin = m_headers[std::size_t(s)];
        const qsizetype end = bodyEnd(s);
        if (sameFolded(sectionName(s), name))
            continue;
        kept.push_back(qsizetype(out));
        // out never runs ahead of i, so no line is overwritten before it is read. m_headers keeps
        // its old values until the loop is over because bodyEnd() and sectionName() still use
        // them.
        for (qsizetype i = begin; i < end; ++i)
            m_lines[out++] = m_lines[std::size_t(i)];
    }
    m_lines.resize(out);
    m_headers = std::move(kept);
    // The tables are stored by section number, and those numbers have shifted.
    m_keyTables.clear();
    rebuildSectionTable();
    m_dirty = true;
}

void IniFile::deleteKey(QByteArrayView section, QByteArrayView key)
{
    const qsizetype s = findSection(callerName(section));
    if (s < 0)
        return;
    const QByteArray name = callerName(key);
    const auto begin = m_lines.begin() + bodyBegin(s);
    const auto end = m_lines.begin() + bodyEnd(s);
    // Takes out every line with this key, so no duplicate takes its place, but only in the first
    // section of that name. The other lines keep their order.
    const auto kept = std::remove_if(begin, end, [&](const Line& line) {
        return LineKind(line.kind) == LineKind::Key && sameFolded(parse(textOf(line)).name, name);
    });
    const qsizetype removed = end - kept;
    if (removed == 0)
        return;
    m_lines.erase(kept, end);
    for (std::size_t later = std::size_t(s) + 1; later < m_headers.size(); ++later)
        m_headers[later] -= removed;
    // Offsets behind a removed line are now wrong, so this section's table goes. Section numbers
    // have not changed, so the section table still holds.
    m_keyTables.erase(s);
    m_dirty = true;
}

// Each line ends in CR LF whatever it ended in when loaded, and the last line gets an ending too.
QByteArray IniFile::toBytes() const
{
    qsizetype size = 0;
    for (const Line& line : m_lines)
        size += qsizetype(line.length) + 2;
    QByteArray out;
    out.reserve(size);
    for (const Line& line : m_lines) {
        out.append(textOf(line));
        out.append("\r\n", 2);
    }
    return out;
}

void IniFile::save()
{
    saveBytes(m_path, toBytes());
    // Reached only if saveBytes() returns; if it throws, the changes still count as unsaved.
    m_dirty = false;
}

} // namespace tw
