#include "editor/TagWords.h"

#include "common/ShiftJis.h"

namespace tw {

namespace {

// Only ASCII letters fold: the second byte of a double-byte character may look
// like a letter and must stay as it is.
QByteArray foldCase(const char* p, Pos len)
{
    QByteArray out(p, static_cast<qsizetype>(len));
    char* d = out.data();
    for (Pos i = 0; i < len;) {
        unsigned char b = static_cast<unsigned char>(d[i]);
        if (sjis::isLeadByte(b) && i + 1 < len) {
            i += 2;
            continue;
        }
        if (b >= 'a' && b <= 'z')
            d[i] = static_cast<char>(b - 'a' + 'A');
        ++i;
    }
    return out;
}

} // namespace

void TagWordSet::setWords(const QByteArrayList& words)
{
    m_words = words;
    m_folded.clear();
    m_maxLength = 0;
    for (const QByteArray& w : words) {
        if (w.isEmpty())
            continue;
        m_folded.insert(foldCase(w.constData(), w.size()));
        m_maxLength = std::max<Pos>(m_maxLength, w.size());
    }
}

bool TagWordSet::contains(const char* word, Pos len) const
{
    if (len <= 0 || len > m_maxLength)
        return false;
    return m_folded.contains(foldCase(word, len));
}

std::vector<ByteSpan> tagWordSpans(const char* line, Pos len, Pos scanFrom, Pos from, Pos to, const TagWordSet& set)
{
    std::vector<ByteSpan> spans;
    if (set.isEmpty())
        return spans;
    Pos i = scanFrom;
    while (i < len && i < to) {
        unsigned char b = static_cast<unsigned char>(line[i]);
        bool lead = sjis::isLeadByte(b) && i + 1 < len;
        if (!lead && sjis::isDelimiter(b)) {
            if (i + 1 > from && set.contains(line + i, 1))
                spans.push_back({i, i + 1});
            ++i;
            continue;
        }
        Pos start = i;
        while (i < len) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            if (sjis::isLeadByte(c) && i + 1 < len)
                i += 2;
            else if (sjis::isDelimiter(c))
                break;
            else
                ++i;
        }
        if (i > from && set.contains(line + start, i - start))
            spans.push_back({start, i});
    }
    return spans;
}

ByteSpan wordAt(const char* line, Pos len, Pos offset)
{
    if (len <= 0)
        return {0, 0};
    offset = std::clamp<Pos>(offset, 0, len - 1);
    Pos i = 0;
    while (i < len) {
        unsigned char b = static_cast<unsigned char>(line[i]);
        bool lead = sjis::isLeadByte(b) && i + 1 < len;
        if (!lead && sjis::isDelimiter(b)) {
            if (offset == i)
                return {i, i + 1};
            ++i;
            continue;
        }
        Pos start = i;
        while (i < len) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            if (sjis::isLeadByte(c) && i + 1 < len)
                i += 2;
            else if (sjis::isDelimiter(c))
                break;
            else
                ++i;
        }
        if (offset < i)
            return {start, i};
    }
    return {len, len};
}

} // namespace tw
