#pragma once

// The tag words that the editor colours: a word equal to an entry of the
// list, letters compared without case. A word is a run of characters that do
// not delimit words in the document's encoding (see TextEncoding.h: in
// Shift-JIS every double-byte character is part of a word); each delimiter
// character is a word by itself. An entry with a blank in it, a tag with its
// attributes such as a href="", stands for the part before the first blank.

#include "common/TextEncoding.h"
#include "editor/TextDocument.h"

#include <QByteArrayList>
#include <QSet>
#include <vector>

namespace tw {

class TagWordSet {
public:
    // The words as the tag table holds them, in Shift-JIS.
    void setWords(const QByteArrayList& words);
    const QByteArrayList& words() const noexcept { return m_words; }
    // The encoding of the text the words are looked for in; the words are
    // matched as that encoding writes them.
    Encoding encoding() const noexcept { return m_encoding; }
    void setEncoding(Encoding encoding);
    bool contains(const char* word, Pos len) const;
    // No word longer than this can match.
    Pos maxLength() const noexcept { return m_maxLength; }
    bool isEmpty() const noexcept { return m_folded.isEmpty(); }

private:
    void refold();

    QByteArrayList m_words;
    Encoding m_encoding = Encoding::ShiftJis;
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
// a word beginning before it is not seen. The set's encoding is the line's.
std::vector<ByteSpan> tagWordSpans(const char* line, Pos len, Pos scanFrom, Pos from, Pos to, const TagWordSet& set);

// The word around `offset` (for a double-click): the run of non-delimiter
// characters holding it, or the single delimiter character there.
ByteSpan wordAt(Encoding encoding, const char* line, Pos len, Pos offset);

} // namespace tw
