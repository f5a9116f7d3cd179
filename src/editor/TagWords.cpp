#include "editor/TagWords.h"

#include "common/ShiftJis.h"

namespace tw {

namespace {

// Only ASCII letters fold. A Shift-JIS second byte may look like a letter and
// must stay as it is; the other encodings never use ASCII bytes inside a
// character.
template <class Rules>
QByteArray foldCase(const char* p, Pos len)
{
    QByteArray out(p, static_cast<qsizetype>(len));
    char* d = out.data();
    for (Pos i = 0; i < len; i += Rules::charLength(d, len, i)) {
        const unsigned char b = static_cast<unsigned char>(d[i]);
        if (b >= 'a' && b <= 'z')
            d[i] = static_cast<char>(b - 'a' + 'A');
    }
    return out;
}

// The end of the word that starts at `i`: after a delimiter alone, or at the
// next delimiter.
template <class Rules>
Pos wordEnd(const char* line, Pos len, Pos i)
{
    if (Rules::isDelimiter(line, len, i))
        return i + Rules::charLength(line, len, i);
    while (i < len && !Rules::isDelimiter(line, len, i))
        i += Rules::charLength(line, len, i);
    return i;
}

} // namespace

void TagWordSet::setWords(const QByteArrayList& words)
{
    m_words = words;
    refold();
}

void TagWordSet::setEncoding(Encoding encoding)
{
    if (encoding == m_encoding)
        return;
    m_encoding = encoding;
    refold();
}

void TagWordSet::refold()
{
    m_folded.clear();
    m_maxLength = 0;
    for (const QByteArray& entry : m_words) {
        // A tag with its attributes (a href="") holds delimiters, so as a
        // whole it never equals a word of the text: it colours the element
        // name before its first blank. A blank is never part of a Shift-JIS
        // character.
        const qsizetype blank = entry.indexOf(' ');
        const QByteArray w = blank < 0 ? entry : entry.first(blank);
        if (w.isEmpty())
            continue;
        const QByteArray word = m_encoding == Encoding::ShiftJis ? w : fromUnicode(m_encoding, sjis::toUnicode(w));
        m_folded.insert(withRules(
            m_encoding, [&](auto rules) { return foldCase<decltype(rules)>(word.constData(), word.size()); }));
        m_maxLength = std::max<Pos>(m_maxLength, word.size());
    }
}

bool TagWordSet::contains(const char* word, Pos len) const
{
    if (len <= 0 || len > m_maxLength)
        return false;
    return m_folded.contains(withRules(m_encoding, [&](auto rules) { return foldCase<decltype(rules)>(word, len); }));
}

std::vector<ByteSpan> tagWordSpans(const char* line, Pos len, Pos scanFrom, Pos from, Pos to, const TagWordSet& set)
{
    std::vector<ByteSpan> spans;
    if (set.isEmpty())
        return spans;
    withRules(set.encoding(), [&](auto rules) {
        using Rules = decltype(rules);
        for (Pos i = scanFrom; i < len && i < to;) {
            const Pos end = wordEnd<Rules>(line, len, i);
            if (end > from && set.contains(line + i, end - i))
                spans.push_back({i, end});
            i = end;
        }
    });
    return spans;
}

ByteSpan wordAt(Encoding encoding, const char* line, Pos len, Pos offset)
{
    if (len <= 0)
        return {0, 0};
    offset = std::clamp<Pos>(offset, 0, len - 1);
    return withRules(encoding, [&](auto rules) -> ByteSpan {
        for (Pos i = 0; i < len;) {
            const Pos end = wordEnd<decltype(rules)>(line, len, i);
            if (offset < end)
                return {i, end};
            i = end;
        }
        return {len, len};
    });
}

} // namespace tw
