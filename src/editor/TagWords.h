#pragma once

// The tag words that the editor colours: a word equal to an entry of the
// list, letters compared without case. A word is a run of non-delimiter
// bytes, double-byte characters included; each delimiter byte is a word by
// itself.

#include "editor/TextDocument.h"

#include <QByteArrayList>
#include <QSet>
#include <vector>

namespace tw {

class TagWordSet {
public:
    void setWords(const QByteArrayList& words);
    const QByteArrayList& words() const noexcept { return m_words; }
    bool contains(const char* word, Pos len) const;
    // No word longer than this can match.
    Pos maxLength() const noexcept { return m_maxLength; }
    bool isEmpty() const noexcept { return m_folded.isEmpty(); }

private:
    QByteArrayList m_words;
    QSet<QByteArray> m_folded;
    Pos m_maxLength = 0;
};

struct ByteSpan {
    Pos start = 0;
    Pos end = 0;
    bool operator==(const ByteSpan&) const = default;
};

// The tag words of a line that overlap [from, to). Scanning starts at
// `scanFrom` (a character boundary at or before `from`, best the line's start);
// a word beginning before it is not seen.
std::vector<ByteSpan> tagWordSpans(const char* line, Pos len, Pos scanFrom, Pos from, Pos to, const TagWordSet& set);

// The word around `offset` (for a double-click): the run of non-delimiter
// characters holding it, or the single delimiter byte there.
ByteSpan wordAt(const char* line, Pos len, Pos offset);

} // namespace tw
