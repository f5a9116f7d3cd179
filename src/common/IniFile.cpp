#include "common/IniFile.h"

#include "common/FileBytes.h"
#include "common/FileErrors.h"
#include "common/FileReader.h"
#include "common/ShiftJis.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <optional>

namespace tw {

namespace {

bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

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
    return folded(trimmed(oneLine(name)));
}

std::optional<int> parseInteger(QByteArrayView v)
{
    v = trimmed(v);
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        quint64 n = 0;
        for (const char c : v.sliced(2)) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return std::nullopt;
            n = n * 16 + quint64(digit);
            if (n > 0xFFFFFFFFu)
                return std::nullopt;
        }
        // Colours are written as 0xRRGGBB, and all 32 bits must come back.
        return static_cast<int>(static_cast<quint32>(n));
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
        if (n > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        n = -n;
    if (n > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(n);
}

} // namespace

IniFile::Line IniFile::parseLine(QByteArray text)
{
    Line line;
    line.text = std::move(text);
    QByteArrayView v = line.text;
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
        line.kind = LineKind::Section;
        line.name = trimmed(v).toByteArray();
        line.folded = folded(line.name);
        return line;
    }
    const qsizetype eq = v.indexOf('=');
    if (eq < 0)
        return line;
    const QByteArrayView name = trimmed(v.first(eq));
    // "=value" names nothing a reader could ask for; it stays as garbage.
    if (name.isEmpty())
        return line;
    QByteArrayView value = trimmed(v.sliced(eq + 1));
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        value = value.sliced(1, value.size() - 2);
    line.kind = LineKind::Key;
    line.name = name.toByteArray();
    line.folded = folded(name);
    line.value = value.toByteArray();
    return line;
}

void IniFile::Section::reindex()
{
    keyIndex.clear();
    lastKey = -1;
    for (qsizetype i = 0; i < qsizetype(body.size()); ++i) {
        if (body[i].kind != LineKind::Key)
            continue;
        if (!keyIndex.contains(body[i].folded))
            keyIndex.insert(body[i].folded, i);
        lastKey = i;
    }
}

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
    // A settings file that cannot be read (missing, a FIFO, too large) gives
    // the defaults, as a missing one always has; it must never hang start-up.
    try {
        load(readWholeFile(m_path));
    } catch (const FileError&) {
    }
}

IniFile IniFile::fromBytes(QByteArrayView bytes)
{
    IniFile ini;
    ini.load(bytes);
    return ini;
}

void IniFile::load(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes = bytes.first(nul);

    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        Line line = parseLine(bytes.sliced(start, end - start).toByteArray());
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;

        if (line.kind == LineKind::Section)
            m_sections.push_back(Section{std::move(line), {}, {}, -1});
        else if (m_sections.empty())
            m_preamble.push_back(std::move(line));
        else
            m_sections.back().body.push_back(std::move(line));
    }
    for (Section& section : m_sections)
        section.reindex();
    reindexSections();
}

void IniFile::reindexSections()
{
    m_sectionIndex.clear();
    for (qsizetype i = 0; i < qsizetype(m_sections.size()); ++i) {
        if (!m_sectionIndex.contains(m_sections[i].header.folded))
            m_sectionIndex.insert(m_sections[i].header.folded, i);
    }
}

IniFile::Section* IniFile::findSection(const QByteArray& foldedName)
{
    const auto it = m_sectionIndex.constFind(foldedName);
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[*it];
}

const IniFile::Section* IniFile::findSection(const QByteArray& foldedName) const
{
    const auto it = m_sectionIndex.constFind(foldedName);
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[*it];
}

const IniFile::Line* IniFile::findKey(QByteArrayView section, QByteArrayView key) const
{
    const Section* s = findSection(callerName(section));
    if (!s)
        return nullptr;
    const auto it = s->keyIndex.constFind(callerName(key));
    return it == s->keyIndex.cend() ? nullptr : &s->body[*it];
}

QByteArray IniFile::readString(QByteArrayView section, QByteArrayView key, const QByteArray& defaultValue) const
{
    const Line* line = findKey(section, key);
    return line ? line->value : defaultValue;
}

int IniFile::readInteger(QByteArrayView section, QByteArrayView key, int defaultValue) const
{
    const Line* line = findKey(section, key);
    if (!line)
        return defaultValue;
    return parseInteger(line->value).value_or(defaultValue);
}

bool IniFile::readBool(QByteArrayView section, QByteArrayView key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::sectionExists(QByteArrayView section) const
{
    return findSection(callerName(section)) != nullptr;
}

bool IniFile::valueExists(QByteArrayView section, QByteArrayView key) const
{
    return findKey(section, key) != nullptr;
}

QList<QByteArray> IniFile::sections() const
{
    QList<QByteArray> names;
    for (qsizetype i = 0; i < qsizetype(m_sections.size()); ++i) {
        if (m_sectionIndex.value(m_sections[i].header.folded) == i)
            names.append(m_sections[i].header.name);
    }
    return names;
}

QList<QByteArray> IniFile::keys(QByteArrayView section) const
{
    QList<QByteArray> names;
    const Section* s = findSection(callerName(section));
    if (!s)
        return names;
    for (qsizetype i = 0; i < qsizetype(s->body.size()); ++i) {
        const Line& line = s->body[i];
        if (line.kind == LineKind::Key && s->keyIndex.value(line.folded) == i)
            names.append(line.name);
    }
    return names;
}

void IniFile::writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    const QByteArray sectionName = trimmed(oneLine(section)).toByteArray();
    const QByteArray keyName = trimmed(oneLine(key)).toByteArray();
    const QByteArray text = oneLine(value);
    Q_ASSERT(!sectionName.contains(']'));
    Q_ASSERT(!keyName.isEmpty() && !keyName.contains('=') && !keyName.startsWith('[') && !keyName.startsWith(';'));

    const QByteArray sectionKey = folded(sectionName);
    const QByteArray keyKey = folded(keyName);
    Section* s = findSection(sectionKey);
    if (!s) {
        Section added{parseLine('[' + sectionName + ']'), {}, {}, -1};
        added.body.push_back(parseLine(keyName + '=' + text));
        added.reindex();
        m_sections.push_back(std::move(added));
        m_sectionIndex.insert(sectionKey, qsizetype(m_sections.size()) - 1);
        m_dirty = true;
        return;
    }

    const auto it = s->keyIndex.constFind(keyKey);
    if (it != s->keyIndex.cend()) {
        Line& line = s->body[*it];
        QByteArray replaced = line.name + '=' + text;
        if (replaced != line.text) {
            line = parseLine(std::move(replaced));
            m_dirty = true;
        }
        return;
    }

    // Only non-key lines follow the last key, so no indexed line moves.
    const qsizetype at = s->lastKey + 1;
    s->body.insert(s->body.begin() + at, parseLine(keyName + '=' + text));
    s->keyIndex.insert(keyKey, at);
    s->lastKey = at;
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

void IniFile::eraseSection(QByteArrayView section)
{
    const QByteArray name = callerName(section);
    const auto removed = std::erase_if(m_sections, [&](const Section& s) { return s.header.folded == name; });
    if (removed == 0)
        return;
    reindexSections();
    m_dirty = true;
}

void IniFile::deleteKey(QByteArrayView section, QByteArrayView key)
{
    Section* s = findSection(callerName(section));
    if (!s)
        return;
    const QByteArray name = callerName(key);
    const auto removed
        = std::erase_if(s->body, [&](const Line& line) { return line.kind == LineKind::Key && line.folded == name; });
    if (removed == 0)
        return;
    s->reindex();
    m_dirty = true;
}

QByteArray IniFile::toBytes() const
{
    QByteArray out;
    const auto put = [&out](const Line& line) {
        out.append(line.text);
        out.append("\r\n", 2);
    };
    for (const Line& line : m_preamble)
        put(line);
    for (const Section& s : m_sections) {
        put(s.header);
        for (const Line& line : s.body)
            put(line);
    }
    return out;
}

void IniFile::save()
{
    saveBytes(m_path, toBytes());
    m_dirty = false;
}

} // namespace tw
