// Drives SearchBuffer and ReplaceAll with random texts, search texts,
// positions and options. Checks that the fast search agrees with the one that
// walks every position, that a match lies inside the text and starts on a
// character, and that replace-all gives what the replace loop gives.
//
// Input: two bytes of options (bit 15: spell the texts from a small alphabet
// of awkward pieces instead of raw bytes), two bytes of start, one of length,
// one each for the lengths of the search text and the replacement, then those
// two and the text.

#include "editor/EditorModel.h"
#include "search/SearchBuffer.h"

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace tw;

namespace {

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "search_fuzz: %s\n", what);
    abort();
}

const char* const kPieces[] = {
    "a",        "A",        "b",        " ",        "\t",       "\r",   "\n",   "\r\n", "_",    "\\",       "-",
    "\x82",     "\x82\xA0", "\x82\x60", "\x82\x81", "\x81\x40", "\xB6", "\xDE", "\xDF", "\xCA", "\x83\x4B", "\x83\x70",
    "\x95\x5C", "\x83\x41", "\xE0",     "\xE0\x82", "\xFC",     "\xA5", "x",    "0",    "@",    "\x7F",
};

std::string spell(const uint8_t* data, size_t n, bool pieces)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (pieces)
            s += kPieces[data[i] % (sizeof kPieces / sizeof *kPieces)];
        else
            s += char(data[i]);
    }
    return s;
}

// A copy of exactly n bytes on the heap, so that reading one byte beyond it
// is an error the address sanitizer reports.
struct Exact {
    std::unique_ptr<char[]> bytes;
    qsizetype size;
    explicit Exact(const std::string& s) : bytes(new char[s.size() ? s.size() : 1]), size(qsizetype(s.size()))
    {
        if (!s.empty())
            std::memcpy(bytes.get(), s.data(), s.size());
    }
    QByteArrayView view() const { return QByteArrayView(bytes.get(), size); }
};

// Whether x starts a character, walking the whole text from its start.
bool startsCharacter(const std::string& t, qint64 x)
{
    const auto lead = [](unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
    const qint64 n = qint64(t.size());
    qint64 i = 0;
    while (i < x)
        i += (lead(static_cast<unsigned char>(t[i])) && i + 1 < n && t[i + 1] != '\r' && t[i + 1] != '\n') ? 2 : 1;
    return i == x;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7)
        return 0;
    const uint16_t head = uint16_t(data[0] | (data[1] << 8));
    const quint16 options = head & 0x1FF;
    const bool pieces = head & 0x8000;
    const qint64 rawStart = data[2] | (data[3] << 8);
    const qint64 rawLength = data[4];
    size_t rest = size - 7;
    const size_t searchLen = std::min<size_t>(data[5] % 16, rest);
    rest -= searchLen;
    const size_t replLen = std::min<size_t>(data[6] % 8, rest);
    rest -= replLen;
    const uint8_t* p = data + 7;

    const std::string search = spell(p, searchLen, pieces);
    const std::string replacement = spell(p + searchLen, replLen, pieces);
    const std::string text = spell(p + searchLen + replLen, rest, pieces);
    const Exact t(text), s(search), r(replacement);
    const qint64 len = qint64(text.size());
    // Starts and lengths a little past the end too.
    const SearchPos start{len ? rawStart % (len + 4) : rawStart % 4, rawLength % 9};

    SearchPos fast = start, walked = start;
    const bool found = searchBuffer(t.view(), fast, s.view(), options);
    if (found != detail::searchBufferByWalking(t.view(), walked, s.view(), options) || fast != walked)
        fail("the fast search and the walking search disagree");
    if (found) {
        if (fast.start < 0 || fast.length < 1 || fast.start + fast.length > len)
            fail("match outside the text");
        if (!startsCharacter(text, fast.start))
            fail("match starts on a second byte");
        if ((options & SearchForward) && fast.start < std::min(len, start.start + start.length))
            fail("forward match before the selection's end");
        if (!(options & SearchForward) && fast.start >= start.start)
            fail("backward match at or after the selection's start");
    } else if (fast != start) {
        fail("a failed search moved the position");
    }

    // Against the loop itself, which is quadratic: small texts only.
    if (len <= 1024) {
        const ReplaceAllResult all = replaceAll(t.view(), start, s.view(), r.view(), options);
        QByteArray loop(text.data(), qsizetype(text.size()));
        SearchPos pos = start, selection = start;
        qint64 count = 0;
        while (searchBuffer(loop, pos, s.view(), options)) {
            if (count >= qint64(all.edits.size())
                || all.edits[size_t(count)] != ReplaceEdit{pos.start, pos.length, r.size})
                fail("replace-all edits differ from the loop's");
            loop.replace(pos.start, pos.length, r.view());
            selection = {pos.start + ((options & SearchForward) ? r.size : 0), 0};
            pos = selection;
            if (++count > 100000)
                fail("the replace loop does not end");
        }
        if (count != all.count || qint64(all.edits.size()) != count)
            fail("replace-all count differs from the loop's");
        if (all.text != loop)
            fail("replace-all text differs from the loop's");
        if (all.selection != selection)
            fail("replace-all selection differs from the loop's");

        // Without the text, the same edits; made in place in a document
        // (where one pass can take them), the same text.
        ReplaceAllResult skipped =
            replaceAll(t.view(), start, s.view(), r.view(), options, Encoding::ShiftJis, ReplaceAllText::Skip);
        if (!skipped.text.isEmpty() || skipped.edits != all.edits || skipped.count != all.count
            || skipped.selection != all.selection)
            fail("replace-all without the text differs from the one with it");
        if (all.count > 0 && normalizeLineEnds(t.view()) == t.view()) {
            const bool forward = options & SearchForward;
            if (!forward)
                std::reverse(skipped.edits.begin(), skipped.edits.end());
            BlockVector<Pos> starts, lengths;
            Pos shift = 0;
            for (const ReplaceEdit& e : skipped.edits) {
                starts.push_back(e.position - shift);
                lengths.push_back(e.removedLength);
                if (forward)
                    shift += e.insertedLength - e.removedLength;
            }
            EditorModel model;
            model.setText(t.view());
            if (model.replaceSpots(starts, lengths, r.view().toByteArray())) {
                if (model.text() != all.text)
                    fail("replace-all in place differs from the whole new text");
                model.undo();
                if (model.text() != t.view())
                    fail("undoing a replace-all in place does not give the text back");
                if (!model.checkInvariants())
                    fail("a replace-all in place breaks the document's invariants");
            }
        }
    }
    return 0;
}
