// Loads random bytes as a page in Shift-JIS, EUC-JP or UTF-8, edits it through
// the editor model as a user would (typing, the variant characters and ones
// the encoding cannot hold among them, line ends, Delete, Backspace, copy and
// paste, caret moves and selections), saves over the file and checks:
//   - the text changed only where the document said it did, so every byte
//     the edits did not reach is still there, in order;
//   - the saved file is that text with each untouched line end written as
//     the file had it, new ones in the file's style;
//   - every edit began and ended, and every caret and anchor stood, on a
//     character boundary of the encoding (read forwards from the line start);
//   - text coming in reads back as characters of the encoding, not U+FFFD;
//   - undoing everything saves the file's own bytes again.
//
// Input: one byte choosing the encoding, two giving the length of the file
// part (low byte first), the file's bytes, then the edit script, three bytes
// a step: what to do and two bytes of argument.

#include "common/EncodingDetection.h"
#include "common/TextEncoding.h"
#include "editor/EditorModel.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using namespace tw;

namespace {

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "encoding_fuzz: %s\n", what);
    abort();
}

// Every run saves twice, and a save syncs the file to its disk: in memory
// (/dev/shm) that costs nothing, on a disk it would take most of the run.
QString scratchFile()
{
    static const QString path = [] {
        const QDir memory(QStringLiteral("/dev/shm"));
        const QDir folder = memory.exists() ? memory : QDir::temp();
        return folder.filePath(QStringLiteral("tagwright-encoding-fuzz-%1.html").arg(getpid()));
    }();
    // Registered after the path exists, so it runs before the path is gone.
    static const int removedAtExit = std::atexit([] { QFile::remove(path); });
    (void)removedAtExit;
    return path;
}

QByteArray readScratch()
{
    QFile f(scratchFile());
    if (!f.open(QIODevice::ReadOnly))
        fail("cannot read the saved file");
    return f.readAll();
}

// What typing and the clipboard bring in: plain and wide characters, the
// variant characters in both spellings (〜 − ‖ ¢ £ ¬ — and ¥ ‾), and some no
// legacy encoding holds (€, an emoji, a JIS X 0212 kanji in Shift-JIS, a
// combining accent).
const char16_t* const kTyped[] = {
    u"a",      u"<",      u" ",       u"\t",     u"\u3042", u"\u6F22", u"\uFF71",     u"\u301C",
    u"\uFF5E", u"\u2212", u"\uFF0D",  u"\u2016", u"\u2225", u"\u00A2", u"\uFFE0",     u"\u00A3",
    u"\uFFE1", u"\u00AC", u"\uFFE2",  u"\u2014", u"\u2015", u"\u00A5", u"\u203E",     u"\u20AC",
    u"\u4E02", u"\u3000", u"e\u0301", u"\u2460", u"\u00E9", u"\uFF9E", u"\U0001F600",
};
// Clipboard pieces with every kind of line end.
const char16_t* const kClipPieces[] = {u"\r\n", u"\n", u"\r", u"x\ry\nz", u"\u3042\r\n\u3044", u"</p>\n<p>"};

template <class T, size_t N>
const T& pick(const T (&table)[N], unsigned index)
{
    return table[index % N];
}

// Whether pos is a character boundary of text (CR LF line ends only), found
// by reading forwards from the start of its line as the encoding's rules
// say. Never between a line end's CR and LF.
bool isBoundary(Encoding encoding, const QByteArray& text, Pos position)
{
    const auto pos = qsizetype(position);
    if (pos < 0 || pos > text.size())
        return false;
    if (pos == 0 || pos == text.size())
        return true;
    if (text[pos - 1] == '\r' && text[pos] == '\n')
        return false;
    const qsizetype lineStart = text.lastIndexOf('\n', pos - 1) + 1;
    qsizetype lineEnd = text.indexOf('\r', lineStart);
    if (lineEnd < 0)
        lineEnd = text.size();
    const char* line = text.constData() + lineStart;
    const qint64 len = lineEnd - lineStart;
    const qint64 target = pos - lineStart;
    return withRules(encoding, [&](auto rules) {
        qint64 at = 0;
        while (at < target)
            at += decltype(rules)::charLength(line, len, at);
        return at == target;
    });
}

// Text typed or pasted, in the document's encoding as the widget converts it.
// Whatever the encoding cannot hold becomes a reference, so the bytes must
// read back without a U+FFFD unless the text had one.
QByteArray incoming(Encoding encoding, const QString& text)
{
    const QByteArray bytes = fromUnicode(encoding, text);
    if (!text.contains(QChar(0xFFFD)) && toUnicode(encoding, bytes).contains(QChar(0xFFFD)))
        fail("text coming in became bytes that are not characters of the encoding");
    return bytes;
}

// Follows every change of the document: a copy of the text as the changes
// say it is, and for each byte where in the file it came from (-1 for a byte
// the edits brought in; both bytes of a line end point at where the file's
// line end starts). Checks that each change begins and ends on a boundary.
class Tracker : public DocumentListener {
public:
    Tracker(TextDocument& doc, const QByteArray& file) : m_doc(doc)
    {
        for (qsizetype i = 0; i < file.size(); ++i) {
            if (file[i] == '\r' || file[i] == '\n') {
                m_text += "\r\n";
                m_origin.insert(m_origin.end(), 2, i);
                if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n')
                    ++i;
            } else {
                m_text += file[i];
                m_origin.push_back(i);
            }
        }
        m_doc.addListener(this);
    }
    ~Tracker() override { m_doc.removeListener(this); }
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    const QByteArray& text() const { return m_text; }
    // Off while undoing: an undo puts back an earlier text exactly, and its
    // ranges need not be boundaries of the text it undoes (a lone lead byte
    // that joined what was typed after it).
    void setCheckBoundaries(bool on) { m_checkBoundaries = on; }
    // Called before each command, which may replace: a removal and then an
    // insertion where it was.
    void startCommand() { m_removedAt = -1; }

    // The file saving must write: held bytes as they are, each line end the
    // file had as the file had it, new ones in the document's style.
    QByteArray expectedSave(const QByteArray& file) const
    {
        static const char* const kEnds[] = {"\r\n", "\n", "\r"};
        QByteArray out;
        for (qsizetype i = 0; i < m_text.size(); ++i) {
            if (m_text[i] != '\r') {
                out += m_text[i];
                continue;
            }
            const auto from = qsizetype(m_origin[size_t(i)]);
            if (from < 0)
                out += kEnds[int(m_doc.lineEndStyle())];
            else if (file[from] == '\r' && from + 1 < file.size() && file[from + 1] == '\n')
                out += "\r\n";
            else
                out += file[from];
            ++i; // the LF
        }
        return out;
    }

    void documentChanged(const DocumentChange& change) override
    {
        if (change.wholeText)
            fail("an edit replaced the whole text");
        const Encoding encoding = m_doc.encoding();
        if (change.removedLength > 0) {
            if (m_checkBoundaries
                && (!isBoundary(encoding, m_text, change.position)
                    || !isBoundary(encoding, m_text, change.position + change.removedLength)))
                fail("an edit removed part of a character or of a line end");
            m_removedAt = change.position;
            m_text.remove(change.position, change.removedLength);
            m_origin.erase(m_origin.begin() + change.position,
                           m_origin.begin() + change.position + change.removedLength);
        }
        if (change.insertedLength > 0) {
            // Text replacing a removal goes where the removal began, a boundary
            // of the text before it; the removal may have joined a lone lead
            // byte to what followed, which only the next edit can part again.
            const bool replacing = change.position == m_removedAt;
            if (m_checkBoundaries && !replacing && !isBoundary(encoding, m_text, change.position))
                fail("an edit inserted inside a character or a line end");
            m_removedAt = -1;
            m_text.insert(change.position, m_doc.bytes(change.position, change.insertedLength));
            m_origin.insert(m_origin.begin() + change.position, size_t(change.insertedLength), -1);
        }
    }

private:
    TextDocument& m_doc;
    QByteArray m_text;
    std::vector<qint64> m_origin;
    bool m_checkBoundaries = true;
    Pos m_removedAt = -1;
};

void checkCaret(const EditorModel& m, const Tracker& tracker)
{
    if (!isBoundary(m.encoding(), tracker.text(), m.caretPosition()))
        fail("the caret stands inside a character");
    if (!isBoundary(m.encoding(), tracker.text(), m.anchorPosition()))
        fail("the selection's anchor stands inside a character");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const auto encoding = Encoding(data[0] % 3);
    const size_t fileLen = std::min<size_t>(data[1] | (data[2] << 8), size - 3);
    const QByteArray file(reinterpret_cast<const char*>(data + 3), qsizetype(fileLen));
    const uint8_t* script = data + 3 + fileLen;
    const size_t steps = (size - 3 - fileLen) / 3;

    // ISO-2022-JP and UTF-16 pages are converted on load, so their text is not
    // the file's bytes; they are left to the conversion's own checks.
    if (isConvertedEncoding(detectEncoding(file, FileEncoding::ShiftJis).encoding))
        return 0;

    {
        QFile f(scratchFile());
        if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
            fail("cannot write the scratch file");
    }
    EditorModel m;
    m.setUndoListMax(1 << 20);
    m.setVisibleRows(10);
    m.loadFromFile(scratchFile());
    m.setEncoding(encoding);
    Tracker tracker(m.document(), file);
    const QByteArray loaded = tracker.text();
    if (m.text() != loaded)
        fail("the loaded text is not the file's bytes with CR LF line ends");
    if (!m.checkInvariants())
        fail("invariants broken after loading");

    QString clipboard;
    for (size_t i = 0; i < steps; ++i) {
        const uint8_t* step = script + 3 * i;
        const unsigned a = step[1], b = step[2];
        const Pos len = m.document().length();
        const Pos somewhere = len ? Pos((a << 8) | b) % (len + 1) : 0;
        tracker.startCommand();
        switch (step[0] % 20) {
        case 0: m.typeText(incoming(m.encoding(), QString::fromUtf16(pick(kTyped, a)))); break;
        case 1: m.typeText(incoming(m.encoding(), QString(QChar(char16_t((a << 8) | b))))); break;
        case 2: m.newLine(); break;
        case 3: m.backspace(); break;
        case 4: m.deleteForward(); break;
        case 5:
            if (a & 1)
                m.moveRight(b & 1);
            else
                m.moveLeft(b & 1);
            break;
        case 6: m.moveRows(int(a % 7) - 3, b & 1); break;
        case 7: m.setSelStart(somewhere); break;
        case 8: m.setSelLength(a % 17); break;
        case 9: m.select(somewhere, len ? Pos((b << 8) | a) % (len + 1) : 0); break;
        case 10: m.moveToCell(RowIndex(a % std::max(m.rows().rowCount(), 1)), int(b % 48), false); break;
        case 11:
            if (a & 1)
                m.setCol(b % 48);
            else
                m.setRow(RowIndex(b));
            break;
        case 12:
            switch (a % 4) {
            case 0: m.moveHome(b & 1); break;
            case 1: m.moveEnd(b & 1); break;
            case 2: m.moveWordLeft(b & 1); break;
            default: m.moveWordRight(b & 1); break;
            }
            break;
        case 13: m.selectWordAt(somewhere); break;
        // The clipboard holds Unicode: a copy decodes the selection, a paste
        // encodes it again (an invalid byte comes back as a reference).
        case 14: clipboard = toUnicode(m.encoding(), m.selText()); break;
        case 15:
            if (!clipboard.isEmpty())
                m.setSelText(incoming(m.encoding(), clipboard));
            break;
        case 16:
            if (a & 1)
                clipboard += QString::fromUtf16(pick(kClipPieces, b));
            else
                clipboard += QString::fromUtf16(pick(kTyped, b));
            break;
        case 17: m.deleteSelection(); break;
        case 18:
            switch (a % 6) {
            case 0: m.setWordWrap(b & 1); break;
            case 1: m.setWrapByte(int(b)); break;
            case 2: m.setTabSpaceCount(int(b % 10)); break;
            case 3: m.setCaretFree(b & 1); break;
            case 4: m.setOverWrite(b & 1); break;
            default: m.setCaretAutoIndent(b & 1); break;
            }
            break;
        case 19: m.setEncoding(Encoding(a % 3)); break;
        }
        if (m.text() != tracker.text())
            fail("the text changed outside the edits the document reported");
        checkCaret(m, tracker);
    }
    if (!m.checkInvariants())
        fail("invariants broken after editing");

    m.saveToFile(scratchFile());
    if (readScratch() != tracker.expectedSave(file))
        fail("the saved file differs from the file outside the edited bytes");

    tracker.setCheckBoundaries(false);
    while (m.canUndo())
        m.undo();
    if (m.text() != loaded)
        fail("undoing every step does not give the loaded text back");
    if (!m.checkInvariants())
        fail("invariants broken after undoing");
    m.saveToFile(scratchFile());
    if (readScratch() != file)
        fail("after undoing every step the saved file is not the file's own bytes");
    return 0;
}
