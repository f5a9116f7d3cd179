/*
 * Carries out the editor's commands on a text document, keeping caret, selection and scroll
 * position in step with it. The caret and the anchor are byte positions; the row layout turns them
 * into wrapped rows, and the encoding's rules into characters and cells. An edit passes through
 * the document, whose change notice shifts both positions, and the command then sets the caret
 * itself. Changes run inside a Command, whose outermost end snaps the positions to character
 * boundaries and sends the caret and view callbacks. Space beyond a line's end exists only as a
 * count of virtual cells until text is inserted there.
 */
#include "editor/EditorModel.h"

#include "common/FileErrors.h"
#include "editor/TagWords.h"

#include <algorithm>
#include <cstring>

namespace tw {

namespace {

// The widest a free caret may stand from the start of a row without word wrap.
constexpr int kMaxFreeCell = 1024;

// The runs that the word movements step over; neighbouring characters of one class form a run.
enum class CharClass { Blank, Punct, Word };

template <class Rules>
CharClass classAt(const char* p, Pos len, Pos i)
{
    // Blanks are tested first, so a space or tab is Blank whatever the encoding's delimiter rule
    // says of it. The position must be the first byte of a character.
    if (p[i] == ' ' || p[i] == '\t')
        return CharClass::Blank;
    return Rules::isDelimiter(p, len, i) ? CharClass::Punct : CharClass::Word;
}

// The longest character of any encoding: enough bytes to read one at a position.
constexpr Pos kMaxCharBytes = 4;

} // namespace

// Runs a command and reports the caret once at its end, however many edits it made.
class EditorModel::Command {
public:
    // Commands nest freely, since many call others: the depth counter lets inner ones end
    // silently.
    explicit Command(EditorModel& m) : m_model(m) { ++m_model.m_commandDepth; }
    ~Command()
    {
        // Only the outermost command gets here with zero, when the edits and caret placements of
        // all nested ones are done.
        if (--m_model.m_commandDepth == 0) {
            // An edit can join a lone lead byte to the bytes after it, moving the
            // character boundaries there; the caret must not end inside a character.
            TextDocument& doc = m_model.m_doc;
            m_model.m_caret = doc.snapToBoundary(m_model.m_caret);
            m_model.m_anchor = doc.snapToBoundary(m_model.m_anchor);
            // Must follow the snapping, so that the reported row and column are those of the final
            // caret.
            m_model.notifyCaret();
        }
    }

private:
    EditorModel& m_model;
};

EditorModel::EditorModel() : m_rows(m_doc), m_listener(*this)
{
    // From here on document changes reach onDocumentChanged(), which the caret and the modified
    // flag depend on.
    m_doc.addListener(&m_listener);
    m_rows.setLayout(m_wordWrap, m_wrapByte, m_tabSpaceCount);
}

// ---- Properties ----

void EditorModel::setEncoding(Encoding encoding)
{
    // The bytes stay and only their reading changes, so character boundaries and widths may differ
    // afterwards. The rows are therefore wrapped again, the top row is clamped to the new row
    // count, and the end of the command snaps the caret to a boundary of the new encoding.
    if (encoding == m_doc.encoding())
        return;
    Command cmd(*this);
    m_doc.setEncoding(encoding);
    m_rows.rewrap();
    m_upstream = false;
    m_desiredCell = -1;
    setTopRow(m_topRow);
    reportFormat();
}

void EditorModel::setDefaultEncoding(FileEncoding encoding) noexcept
{
    // A pure-ASCII page or a new text is never one that needs converting.
    m_defaultEncoding = isConvertedEncoding(encoding) ? FileEncoding::ShiftJis : encoding;
}

void EditorModel::setCaretFree(bool on)
{
    Command cmd(*this);
    // Virtual cells may exist only while the caret is free, a rule checkInvariants() tests, so
    // turning the mode off drops them.
    m_caretFree = on;
    if (!on)
        m_virtual = 0;
}

void EditorModel::setTabSpaceCount(int n)
{
    Command cmd(*this);
    // Limits the count to 2..8 and clears the lowest bit to make it even: 1 gives 2, 5 gives 4 and
    // 9 gives 8.
    n = std::clamp(n, 2, 8) & ~1;
    m_tabSpaceCount = n;
    m_rows.setLayout(m_wordWrap, m_wrapByte, m_tabSpaceCount);
}

void EditorModel::setWordWrap(bool on)
{
    Command cmd(*this);
    m_wordWrap = on;
    m_rows.setLayout(m_wordWrap, m_wrapByte, m_tabSpaceCount);
    // The upstream flag picks a row at a wrap boundary of the old layout, so it means nothing in
    // the new one.
    m_upstream = false;
    if (on)
        m_leftCell = 0;
    // The row count may have shrunk; setting the same top row again clamps it.
    setTopRow(m_topRow);
}

void EditorModel::setWrapByte(int n)
{
    Command cmd(*this);
    // Out-of-range values are brought to the nearest limit, so 10 becomes 20 and 300 becomes 250.
    m_wrapByte = std::clamp(n, 20, 250);
    m_rows.setLayout(m_wordWrap, m_wrapByte, m_tabSpaceCount);
    m_upstream = false;
    setTopRow(m_topRow);
}

// ---- Text ----

LineIndex EditorModel::linesCount() const noexcept
{
    // So "a", CR LF, "b" counts 2 lines, "a", CR LF counts 1, and an empty text counts 0, although
    // the document itself holds at least one line.
    LineIndex n = m_doc.lineCount();
    // The empty line after a final line end is where the caret can go, not a line.
    return m_doc.lineLength(n - 1) == 0 ? n - 1 : n;
}

QByteArray EditorModel::line(LineIndex i) const
{
    // The document's last line is the empty caret row when linesCount() leaves it out.
    if (i < 0 || i >= m_doc.lineCount())
        throw RangeError::listIndex(i);
    return m_doc.lineBytes(i);
}

void EditorModel::putLine(LineIndex i, QByteArrayView bytes)
{
    if (i < 0 || i >= m_doc.lineCount())
        throw RangeError::listIndex(i);
    Command cmd(*this);
    UndoHistory& undo = m_doc.undoHistory();
    // The removal and the insertion form one undo step.
    undo.beginGroup();
    Pos start = m_doc.lineStart(i);
    m_doc.remove(start, m_doc.lineLength(i));
    Pos inserted = m_doc.insert(start, bytes);
    undo.endGroup();
    Pos after = start + inserted;
    // The caret goes to the start of the following line; the last line has none.
    if (after < m_doc.length())
        after += 2;
    placeCaret(after, false);
}

void EditorModel::insertLine(LineIndex i, QByteArrayView bytes)
{
    // An index equal to linesCount() is allowed and appends.
    if (i < 0 || i > linesCount())
        throw RangeError::listIndex(i);
    Command cmd(*this);
    QByteArray piece(bytes.data(), bytes.size());
    // Decides on which side of the new line its line end goes. With "a", CR LF and index 1 the
    // empty caret row is there, so "x", CR LF goes in at its start. With a bare "a" and index 1
    // there is no such row, so CR LF, "x" is appended.
    if (i < m_doc.lineCount() && (i < linesCount() || m_doc.lineLength(i) == 0)) {
        piece.append("\r\n");
        m_doc.insert(m_doc.lineStart(i), piece);
    } else {
        // After a last line that has no line end.
        piece.prepend("\r\n");
        m_doc.insert(m_doc.length(), piece);
    }
}

void EditorModel::deleteLine(LineIndex i)
{
    if (i < 0 || i >= linesCount())
        throw RangeError::listIndex(i);
    Command cmd(*this);
    if (m_doc.lineHasEnd(i)) {
        m_doc.remove(m_doc.lineStart(i), m_doc.lineStart(i + 1) - m_doc.lineStart(i));
    } else {
        Pos from = i > 0 ? m_doc.lineEnd(i - 1) : 0;
        m_doc.remove(from, m_doc.length() - from);
    }
}

void EditorModel::setText(QByteArrayView bytes)
{
    Command cmd(*this);
    // Taken before the reset so that reportFormat() can stay silent when the format comes out the
    // same.
    const Format before = format();
    m_doc.resetText(bytes);
    reportFormat(before);
}

void EditorModel::loadFromFile(const QString& path, std::optional<FileEncoding> forced)
{
    Command cmd(*this);
    m_doc.loadFromFile(path, m_defaultEncoding, forced);
    // Called without an earlier format, so a load is reported even when nothing about the format
    // changed.
    reportFormat();
}

void EditorModel::loadFromFile(PageLoad& load)
{
    Command cmd(*this);
    load.takeInto(m_doc);
    reportFormat();
}

void EditorModel::saveToFile(const QString& path) const
{
    m_doc.saveToFile(path);
}

void EditorModel::clear()
{
    Command cmd(*this);
    // Emptying an empty text changes nothing, so it must not ask to save later.
    const bool wasModified = m_modified;
    // Must be read before the reset, after which the length is zero in every case.
    const bool wasEmpty = m_doc.length() == 0;
    // A new document is in the default encoding whatever the last file was;
    // set before the reset, whose notice lays the rows out again.
    m_doc.setFileEncoding(m_defaultEncoding);
    m_doc.resetText({});
    m_doc.forgetFile();
    // The change notice of the reset has set m_modified, so the earlier value is put back here.
    if (wasEmpty)
        m_modified = wasModified;
    reportFormat();
}

// ---- Encodings ----

ConversionPlan EditorModel::planConversion(FileEncoding target) const
{
    // Builds the converted text without touching the document, so the result can be shown and
    // refused before convert() applies it. Each line is decoded to UTF-16 and encoded for the
    // target, while characters that cannot make the trip are counted and listed with line and
    // cell.
    ConversionPlan plan;
    plan.target = target;
    const Encoding from = encoding();
    const Encoding to = heldEncodingOf(target);
    // Leaves an eighth of spare room, as references and longer characters can make the text grow.
    plan.text.reserve(m_doc.length() + m_doc.length() / 8);
    withRules(from, [&](auto rules) {
        using Rules = decltype(rules);
        QString unicode;
        std::vector<qsizetype> unitStarts; // UTF-16 offset of each character, for the unheld ones' places
        for (LineIndex line = 0; line < m_doc.lineCount(); ++line) {
            const Pos len = m_doc.lineLength(line);
            const char* p = m_doc.linePointer(line);
            unicode.clear();
            Pos cells = 0;
            Pos first = 0;
            // A UTF-8 byte-order mark is no character of the page: the other
            // encodings have none (UTF-16 writes its own), so it is left out
            // rather than made a reference.
            if (line == 0 && from == Encoding::Utf8 && target != FileEncoding::Utf8 && len >= 3
                && QByteArrayView(p, 3) == QByteArrayView("\xEF\xBB\xBF"))
                first = 3;
            for (Pos i = first; i < len;) {
                const Pos n = Rules::charLength(p, len, i);
                const char32_t c = Rules::decode(p, len, i);
                // Only UTF-8 can spell U+FFFD itself; anywhere else it stands for
                // bytes that are no character, which have nothing to convert.
                if (c == detail::kReplacement && !(from == Encoding::Utf8 && n > 1)) {
                    // The list stops at kListLimit entries, but the count goes on, so it still
                    // gives the full number of invalid places.
                    if (plan.invalid.size() < ConversionPlan::kListLimit)
                        plan.invalid.append({line, cells, c, QByteArray(p + i, n)});
                    ++plan.invalidCount;
                }
                // Characters beyond U+FFFF take two UTF-16 units. The second walk below counts
                // units in the same way, and the two must agree for places to be found.
                if (c >= 0x10000) {
                    unicode.append(QChar(QChar::highSurrogate(c)));
                    unicode.append(QChar(QChar::lowSurrogate(c)));
                } else {
                    unicode.append(QChar(char16_t(c)));
                }
                cells += Rules::cells(p, len, i);
                i += n;
            }
            UnheldChars unheld;
            // The limit holds for the whole plan, so each line may list only as many characters as
            // earlier lines have left room for.
            unheld.listLimit = std::max<qsizetype>(ConversionPlan::kListLimit - plan.unheld.size(), 0);
            plan.text.append(target == FileEncoding::Iso2022Jp ? fromUnicodeForIso2022Jp(unicode, &unheld)
                                                               : fromUnicode(to, unicode, &unheld));
            // Line ends are not converted but written between lines, and none follows the last. A
            // final line end survives because the empty line after it counts as a line of the
            // document.
            if (line + 1 < m_doc.lineCount())
                plan.text.append("\r\n", 2);
            plan.unheldCount += unheld.count;
            if (unheld.list.isEmpty())
                continue;
            // Walk the line again to find each listed character's place.
            const char* q = m_doc.linePointer(line);
            // The listed offsets are UTF-16 units into the decoded line, while the plan needs
            // cells and source bytes, so all three are advanced together. In a line of "a", a
            // character above U+FFFF and "b", the units are 0, 1 and 3. The walk starts at the
            // same byte as the first one, or a skipped byte-order mark would shift every place.
            qsizetype unit = 0;
            Pos cell = 0;
            qsizetype next = 0;
            for (Pos i = first; i < len && next < unheld.list.size();) {
                const Pos n = Rules::charLength(q, len, i);
                const char32_t c = Rules::decode(q, len, i);
                while (next < unheld.list.size() && unheld.list[next].offset == unit) {
                    plan.unheld.append({line, cell, unheld.list[next].codePoint, QByteArray(q + i, n)});
                    ++next;
                }
                unit += c >= 0x10000 ? 2 : 1;
                cell += Rules::cells(q, len, i);
                i += n;
            }
        }
    });
    return plan;
}

void EditorModel::convert(const ConversionPlan& plan, bool updateDeclaration)
{
    // The plan has to come from the text as it now stands, because its bytes replace the whole
    // document and an edit made in between would be lost.
    if (!plan.possible())
        return;
    Command cmd(*this);
    // Remembered as a line because byte positions do not carry over to the new encoding, and the
    // change of the whole text sends the caret to 0.
    const LineIndex caretLine = m_doc.lineOfPosition(m_caret);
    UndoHistory& undo = m_doc.undoHistory();
    // Coalescing is broken on both sides so that typing before or after does not merge with the
    // conversion. New text and corrected declaration are undone together.
    undo.breakCoalescing();
    undo.beginGroup();
    m_doc.convertText(plan.text, plan.target);
    if (updateDeclaration)
        replaceDeclarationName(plan.target);
    undo.endGroup();
    undo.breakCoalescing();
    m_modified = true;
    placeCaret(m_doc.lineStart(std::min(caretLine, m_doc.lineCount() - 1)), false);
    setTopRow(m_topRow);
    reportFormat();
}

std::optional<CharsetDeclaration> EditorModel::charsetDeclaration() const
{
    // Only the first 1024 bytes are searched; a declaration further down counts as none, for the
    // check and the correction below as well.
    constexpr Pos kDeclarationReach = 1024;
    return findCharsetDeclaration(m_doc.bytes(0, kDeclarationReach));
}

bool EditorModel::declarationDisagrees() const
{
    const std::optional<CharsetDeclaration> declaration = charsetDeclaration();
    if (!declaration)
        return false;
    const FileEncoding file = m_doc.fileEncoding();
    const std::optional<FileEncoding> named = encodingForCharset(declaration->name);
    // Plain "UTF-16" names either byte order.
    if (named == FileEncoding::Utf16Le && (file == FileEncoding::Utf16Le || file == FileEncoding::Utf16Be))
        return false;
    // A name that stands for no known encoding gives an empty optional, which differs from every
    // encoding and so counts as a disagreement.
    return named != file;
}

void EditorModel::fixDeclaration()
{
    if (!charsetDeclaration())
        return;
    Command cmd(*this);
    UndoHistory& undo = m_doc.undoHistory();
    undo.breakCoalescing();
    undo.beginGroup();
    replaceDeclarationName(m_doc.fileEncoding());
    undo.endGroup();
    undo.breakCoalescing();
}

void EditorModel::replaceDeclarationName(FileEncoding encoding)
{
    // Looked up afresh rather than passed in, because convert() has just replaced the text and
    // earlier offsets would no longer fit. The callers open the undo group that holds the removal
    // and the insertion.
    const std::optional<CharsetDeclaration> declaration = charsetDeclaration();
    if (!declaration || declaration->offset < 0)
        return;
    const QByteArray name = charsetName(encoding);
    if (declaration->name == name)
        return;
    m_doc.remove(declaration->offset, declaration->name.size());
    m_doc.insert(declaration->offset, name);
}

void EditorModel::reportFormat(std::optional<Format> before)
{
    // With an earlier format the callback is sent only on a real difference; without one it is
    // sent unconditionally.
    if (before && *before == format())
        return;
    if (onFormatChanged)
        onFormatChanged();
}

// ---- Positions ----

LineOffset EditorModel::lineOffsetOf(Pos pos) const
{
    // A position outside the text is brought to its start or end, so callers get a valid line for
    // any input.
    pos = std::clamp<Pos>(pos, 0, m_doc.length());
    LineIndex line = m_doc.lineOfPosition(pos);
    return {line, pos - m_doc.lineStart(line)};
}

Pos EditorModel::positionOf(LineOffset lo) const
{
    // Line and offset are both limited, so offset 9 on a 5-byte line gives the line's end. The
    // result is not snapped and may lie inside a character if the offset did.
    LineIndex line = std::clamp(lo.line, 0, m_doc.lineCount() - 1);
    Pos offset = std::clamp<Pos>(lo.offset, 0, m_doc.lineLength(line));
    return m_doc.lineStart(line) + offset;
}

RowCol EditorModel::rowColOf(Pos pos) const
{
    return m_rows.toRowCol(lineOffsetOf(pos));
}

RowCol EditorModel::caretRowCol() const
{
    RowCol rc = rowColOf(m_caret);
    // A wrap boundary is one byte position but two places on screen: the end of one row and the
    // start of the next. The layout answers with the lower row, and m_upstream selects the upper.
    // With a line wrapped after 20 bytes, position 20 is row 1, column 0, or with the flag row 0,
    // column 20. The first row of a line has no such twin above it.
    if (m_upstream && rc.col == 0) {
        LineIndex line = m_rows.lineOfRow(rc.row);
        if (rc.row > m_rows.firstRowOfLine(line)) {
            rc.row -= 1;
            rc.col = m_rows.rowEndOffset(rc.row) - m_rows.rowStartOffset(rc.row);
        }
    }
    // In virtual space the column therefore lies beyond the row's last byte, which the callers
    // have to allow for.
    rc.col += m_virtual;
    return rc;
}

RowIndex EditorModel::row() const
{
    return caretRowCol().row;
}

Pos EditorModel::col() const
{
    return columnOf(caretRowCol());
}

Pos EditorModel::columnOf(RowCol rc) const
{
    // Shift-JIS cells are its bytes: no need to read the row.
    if (encoding() == Encoding::ShiftJis)
        return rc.col;
    const Pos start = m_rows.rowStartOffset(rc.row);
    const Pos len = m_rows.rowEndOffset(rc.row) - start;
    const Pos lineStart = m_doc.lineStart(m_rows.lineOfRow(rc.row));
    // The column may reach into virtual space, so only the row's own bytes are fetched, while the
    // full value is still passed on to be counted.
    const char* p = m_doc.rangePointer(lineStart + start, std::min(rc.col, len));
    return columnOfOffset(encoding(), p, std::min(rc.col, len), rc.col);
}

LineOffset EditorModel::caretLineOffset() const
{
    LineOffset lo = lineOffsetOf(m_caret);
    // The offset exceeds the line length by the virtual cells; setCaretLineOffset() takes the same
    // form back and restores them.
    lo.offset += m_virtual;
    return lo;
}

void EditorModel::setCaretLineOffset(LineOffset pos, bool extend)
{
    Command cmd(*this);
    LineIndex line = std::clamp(pos.line, 0, m_doc.lineCount() - 1);
    Pos len = m_doc.lineLength(line);
    int virt = 0;
    // The excess becomes virtual cells: offset 14 on a 10-byte line gives 4. Limiting it before
    // the cast keeps a huge offset within an int.
    if (pos.offset > len && m_caretFree)
        virt = static_cast<int>(std::min<Pos>(pos.offset - len, kMaxFreeCell));
    Pos p = m_doc.snapToBoundary(m_doc.lineStart(line) + std::clamp<Pos>(pos.offset, 0, len));
    placeCaret(p, extend, virt);
    // Can only be limited after placing, as maxVirtual() measures from the caret's new row.
    if (virt > 0)
        m_virtual = std::min(m_virtual, maxVirtual());
}

void EditorModel::setRow(RowIndex row)
{
    Command cmd(*this);
    // The column is kept, in the encoding's own columns, and placeAtRowCol() fits it to the new
    // row.
    placeAtRowCol(std::clamp(row, 0, m_rows.rowCount() - 1), col());
}

void EditorModel::setCol(Pos col)
{
    Command cmd(*this);
    placeAtRowCol(row(), std::max<Pos>(col, 0));
}

void EditorModel::placeAtRowCol(RowIndex row, Pos column)
{
    Pos start = m_rows.rowStartOffset(row);
    Pos end = m_rows.rowEndOffset(row);
    Pos lineStart = m_doc.lineStart(m_rows.lineOfRow(row));
    bool lastRow = m_rows.isLastRowOfLine(row);
    // Columns up to the row's width lead to a character; those beyond it become virtual cells on
    // the last row of a line with a free caret, and otherwise the row's end.
    const Pos rowColumns = columnOf({row, end - start});
    if (column <= rowColumns) {
        Pos p = lineStart + start + column;
        if (encoding() == Encoding::ShiftJis) {
            // A column here is a byte offset and can fall in the middle of a two-byte character.
            p = m_doc.snapToBoundary(p);
        } else {
            const char* text = m_doc.rangePointer(lineStart + start, end - start);
            p = lineStart + start + offsetOfColumn(encoding(), text, end - start, column);
        }
        // A caret at the end of a wrapped row stays on that row.
        placeCaret(p, false, 0, p == lineStart + end && !lastRow && end > start);
    } else if (m_caretFree && lastRow) {
        placeCaret(lineStart + end, false, static_cast<int>(std::min<Pos>(column - rowColumns, kMaxFreeCell)));
        m_virtual = std::min(m_virtual, maxVirtual());
    } else {
        placeCaret(lineStart + end, false, 0, !lastRow && end > start);
    }
}

// ---- Selection ----

void EditorModel::setSelStart(Pos pos)
{
    Command cmd(*this);
    placeCaret(m_doc.snapToBoundary(pos), false);
}

void EditorModel::setSelLength(Pos len)
{
    Command cmd(*this);
    // The selection is rebuilt forwards from its present start, with the anchor there and the
    // caret at the end. The fields are set directly, so the resets that placeCaret() would do are
    // repeated here.
    Pos start = selStart();
    Pos end = m_doc.snapToBoundary(start + std::max<Pos>(len, 0));
    m_virtual = 0;
    m_upstream = false;
    m_anchor = start;
    m_caret = end;
    m_desiredCell = -1;
    m_doc.undoHistory().breakCoalescing();
}

QByteArray EditorModel::selText() const
{
    return m_doc.bytes(selStart(), selLength());
}

void EditorModel::setSelText(QByteArrayView bytes)
{
    Command cmd(*this);
    UndoHistory& undo = m_doc.undoHistory();
    undo.beginGroup();
    if (selected()) {
        Pos start = selStart();
        m_doc.remove(start, selLength());
        placeCaret(start, false);
    } else {
        fillVirtualSpace();
    }
    // Read only now, because removing the selection or filling the virtual space has moved the
    // caret.
    Pos at = m_caret;
    Pos n = m_doc.insert(at, bytes);
    undo.endGroup();
    placeCaret(at + n, false);
}

void EditorModel::replaceRange(Pos start, Pos len, QByteArrayView bytes)
{
    Command cmd(*this);
    UndoHistory& undo = m_doc.undoHistory();
    // Both edits are one undo step, and the caret ends behind the inserted bytes. Start and length
    // are used as given, without snapping to characters.
    undo.beginGroup();
    m_doc.remove(start, len);
    Pos n = m_doc.insert(start, bytes);
    undo.endGroup();
    placeCaret(start + n, false);
}

namespace {

// How many bytes two texts share at their start (or, with `fromEnd`, at
// their end), compared a block at a time.
qint64 sharedBytes(QByteArrayView a, QByteArrayView b, qint64 limit, bool fromEnd)
{
    constexpr qint64 kBlock = 4096;
    // Gives the block of n bytes that begins i bytes in, counted from the start or back from the
    // end. For a 10-byte text read from the end, i = 0 and n = 1 is byte 9.
    auto at = [&](QByteArrayView v, qint64 i, qint64 n) { return v.data() + (fromEnd ? v.size() - i - n : i); };
    qint64 n = 0;
    // Whole blocks are compared while they match; the loop after it finds the exact byte in the
    // first block that differs. The limit must not exceed either text's size.
    while (n + kBlock <= limit && std::memcmp(at(a, n, kBlock), at(b, n, kBlock), kBlock) == 0)
        n += kBlock;
    while (n < limit && *at(a, n, 1) == *at(b, n, 1))
        ++n;
    return n;
}

} // namespace

void EditorModel::replaceChanged(QByteArrayView now)
{
    // Finds the shared start and end and replaces only what lies between. Turning "abcXdef" into
    // "abcYYdef" gives a prefix and a suffix of 3, so one byte at 3 is replaced by "YY".
    const Pos length = m_doc.length();
    const QByteArrayView old = length == 0 ? QByteArrayView() : QByteArrayView(m_doc.rangePointer(0, length), length);
    const qint64 common = std::min(old.size(), now.size());
    qint64 prefix = sharedBytes(old, now, common, false);
    // Bytes already counted in the prefix are left out, or the two parts could overlap. From "aa"
    // to "aaa" the prefix takes 2, nothing is left for the suffix, and one "a" is inserted at 2.
    qint64 suffix = sharedBytes(old, now, common - prefix, true);
    // Never cut a line end in two.
    if (prefix > 0 && old[prefix - 1] == '\r')
        --prefix;
    if (suffix > 0 && old[old.size() - suffix] == '\n')
        --suffix;
    replaceRange(prefix, old.size() - prefix - suffix, now.sliced(prefix, now.size() - prefix - suffix));
}

bool EditorModel::replaceSpots(BlockVector<Pos> starts, BlockVector<Pos> lengths, QByteArray replacement)
{
    Command cmd(*this);
    const std::optional<Pos> caret = m_doc.replaceSpots(std::move(starts), std::move(lengths), std::move(replacement));
    if (!caret)
        return false;
    // Reached only when the document returned a position; otherwise the caret is not placed and
    // the caller gets false.
    placeCaret(*caret, false);
    return true;
}

void EditorModel::selectAll()
{
    select(0, m_doc.length());
}

void EditorModel::select(Pos anchor, Pos caret)
{
    Command cmd(*this);
    // The first call sets anchor and caret together and the second moves only the caret, so the
    // caret may end up before the anchor.
    placeCaret(m_doc.snapToBoundary(anchor), false);
    placeCaret(m_doc.snapToBoundary(caret), true);
}

RowIndex EditorModel::selStartRow() const
{
    return selected() ? rowColOf(selStart()).row : row();
}

Pos EditorModel::selStartCol() const
{
    return selected() ? columnOf(rowColOf(selStart())) : col();
}

RowIndex EditorModel::selEndRow() const
{
    if (!selected())
        return row();
    RowCol rc = rowColOf(selEnd());
    LineIndex line = m_rows.lineOfRow(rc.row);
    // An end on a wrap boundary belongs to the row its last byte is on.
    if (rc.col == 0 && rc.row > m_rows.firstRowOfLine(line))
        return rc.row - 1;
    return rc.row;
}

Pos EditorModel::selEndCol() const
{
    // The end column is inclusive, hence the subtraction. Without a selection it lies one before
    // the start: a caret at column 5 gives start 5 and end 4, and one at column 0 gives end -1.
    if (!selected())
        return col() - 1;
    RowCol rc = rowColOf(selEnd());
    LineIndex line = m_rows.lineOfRow(rc.row);
    if (rc.col == 0 && rc.row > m_rows.firstRowOfLine(line)) {
        // As in selEndRow(), an end on a wrap boundary belongs to the row above, so the column is
        // that row's full width less one.
        const RowIndex above = rc.row - 1;
        return columnOf({above, m_rows.rowEndOffset(above) - m_rows.rowStartOffset(above)}) - 1;
    }
    return columnOf(rc) - 1;
}

// ---- Caret movement ----

void EditorModel::placeCaret(Pos pos, bool extend, int virtualCells, bool upstream)
{
    // Limits the position to the text but does not snap it; callers pass a boundary or leave that
    // to the end of the command. Coalescing is broken so that typing after a caret move starts a
    // new undo step. Edits that should merge therefore set the fields themselves.
    m_caret = std::clamp<Pos>(pos, 0, m_doc.length());
    if (!extend)
        m_anchor = m_caret;
    m_virtual = m_caretFree ? std::max(virtualCells, 0) : 0;
    m_upstream = upstream;
    m_desiredCell = -1;
    m_doc.undoHistory().breakCoalescing();
}

int EditorModel::maxVirtual() const
{
    // The free caret may go up to the wrap column, or a fixed width without wrap.
    int limit = m_wordWrap ? m_wrapByte : kMaxFreeCell;
    LineOffset lo = lineOffsetOf(m_caret);
    RowCol rc = m_rows.toRowCol(lo);
    Pos start = m_rows.rowStartOffset(rc.row);
    Pos lineStart = m_doc.lineStart(lo.line);
    Pos len = m_doc.lineLength(lo.line) - start;
    const char* p = m_doc.rangePointer(lineStart + start, len);
    int used = cellOfOffset(encoding(), p, len, len, m_tabSpaceCount);
    // The room left is the limit less the width already used, with tabs expanded: a wrap column of
    // 80 and a row 30 cells wide leave 50. A row at or over the limit leaves none.
    return std::max(limit - used, 0);
}

void EditorModel::moveLeft(bool extend)
{
    Command cmd(*this);
    // Without extending, a selection collapses to its near edge and the caret goes no further.
    if (selected() && !extend) {
        placeCaret(selStart(), false);
        return;
    }
    if (m_virtual > 0) {
        int v = m_virtual - 1;
        placeCaret(m_caret, extend, v);
        return;
    }
    LineOffset lo = lineOffsetOf(m_caret);
    if (lo.offset == 0) {
        if (m_caretNextLine && lo.line > 0)
            placeCaret(m_doc.lineEnd(lo.line - 1), extend);
        return;
    }
    // Scan from the start of the caret's row (or the one above it), never the whole line.
    RowCol rc = m_rows.toRowCol(lo);
    // The offset is not zero here, so column 0 can only be the start of a wrapped row, and the row
    // above belongs to the same line.
    RowIndex fromRow = rc.col == 0 ? rc.row - 1 : rc.row;
    Pos from = m_rows.rowStartOffset(fromRow);
    Pos lineStart = m_doc.lineStart(lo.line);
    const Pos scanned = lo.offset - from;
    const char* p = m_doc.rangePointer(lineStart + from, scanned);
    Pos prev = withRules(encoding(), [&](auto rules) { return decltype(rules)::prevChar(p, scanned, 0, scanned); });
    placeCaret(lineStart + from + prev, extend);
}

void EditorModel::moveRight(bool extend)
{
    Command cmd(*this);
    if (selected() && !extend) {
        placeCaret(selEnd(), false);
        return;
    }
    LineOffset lo = lineOffsetOf(m_caret);
    Pos len = m_doc.lineLength(lo.line);
    if (lo.offset >= len) {
        // A free caret walks on into virtual space until maxVirtual() and does not go to the next
        // line, whatever m_caretNextLine says.
        if (m_caretFree) {
            if (m_virtual < maxVirtual())
                placeCaret(m_caret, extend, m_virtual + 1);
        } else if (m_caretNextLine && lo.line < m_doc.lineCount() - 1) {
            placeCaret(m_doc.lineStart(lo.line + 1), extend);
        }
        return;
    }
    // One character is all that is needed, so only a few bytes are fetched, and none beyond the
    // line's end.
    const Pos ahead = std::min<Pos>(kMaxCharBytes, len - lo.offset);
    const char* p = m_doc.rangePointer(m_caret, ahead);
    placeCaret(m_caret + withRules(encoding(), [&](auto rules) { return decltype(rules)::charLength(p, ahead, 0); }),
               extend);
}

void EditorModel::moveRows(int delta, bool extend)
{
    Command cmd(*this);
    // The cell aimed for is kept through a series of vertical moves: going from cell 40 over a row
    // 10 cells wide to a long row leads back to cell 40.
    int cell = m_desiredCell >= 0 ? m_desiredCell : cellOfCaret();
    RowIndex target = std::clamp(row() + delta, 0, m_rows.rowCount() - 1);
    moveToCell(target, cell, extend);
    // Has to come after the move, since placeCaret() resets it.
    m_desiredCell = cell;
}

void EditorModel::pageUp(bool extend)
{
    Command cmd(*this);
    // One row less than the view holds, so a row of the old page stays visible: 20 rows move by
    // 19. View and caret move by the same amount, which keeps the caret's place on screen unless
    // an end of the text is reached.
    int page = std::max(m_visibleRows - 1, 1);
    setTopRow(m_topRow - page);
    moveRows(-page, extend);
}

void EditorModel::pageDown(bool extend)
{
    Command cmd(*this);
    int page = std::max(m_visibleRows - 1, 1);
    setTopRow(m_topRow + page);
    moveRows(page, extend);
}

void EditorModel::moveHome(bool extend)
{
    Command cmd(*this);
    RowIndex r = row();
    LineIndex line = m_rows.lineOfRow(r);
    // Goes to the start of the displayed row, which on a wrapped line need not be the start of the
    // line.
    placeCaret(m_doc.lineStart(line) + m_rows.rowStartOffset(r), extend);
}

void EditorModel::moveEnd(bool extend)
{
    Command cmd(*this);
    RowIndex r = row();
    LineIndex line = m_rows.lineOfRow(r);
    Pos start = m_rows.rowStartOffset(r);
    Pos end = m_rows.rowEndOffset(r);
    // On a wrapped row the caret is marked upstream, or it would appear at the start of the row
    // below.
    placeCaret(m_doc.lineStart(line) + end, extend, 0, !m_rows.isLastRowOfLine(r) && end > start);
}

void EditorModel::moveDocStart(bool extend)
{
    Command cmd(*this);
    placeCaret(0, extend);
}

void EditorModel::moveDocEnd(bool extend)
{
    Command cmd(*this);
    placeCaret(m_doc.length(), extend);
}

void EditorModel::moveWordLeft(bool extend)
{
    Command cmd(*this);
    LineOffset lo = lineOffsetOf(m_caret);
    if (lo.offset == 0) {
        if (lo.line > 0)
            placeCaret(m_doc.lineEnd(lo.line - 1), extend);
        return;
    }
    Pos len = m_doc.lineLength(lo.line);
    const char* p = m_doc.linePointer(lo.line);
    const Pos target = withRules(encoding(), [&](auto rules) {
        using Rules = decltype(rules);
        // Boundaries are only known scanning forwards: remember the start of each run.
        Pos runStart = 0, found = 0;
        CharClass runClass = CharClass::Blank;
        for (Pos i = 0; i < lo.offset;) {
            CharClass c = classAt<Rules>(p, len, i);
            if (i == 0 || c != runClass) {
                runStart = i;
                runClass = c;
            }
            // Ends up as the start of the last non-blank run that begins before the caret. In "foo
            // bar" the caret goes from 8 or 7 to 5, and from 5 to 0, because the blanks in between
            // are passed over.
            if (c != CharClass::Blank)
                found = runStart;
            i += Rules::charLength(p, len, i);
        }
        return found;
    });
    placeCaret(m_doc.lineStart(lo.line) + target, extend);
}

void EditorModel::moveWordRight(bool extend)
{
    Command cmd(*this);
    LineOffset lo = lineOffsetOf(m_caret);
    Pos len = m_doc.lineLength(lo.line);
    if (lo.offset >= len) {
        if (lo.line < m_doc.lineCount() - 1)
            placeCaret(m_doc.lineStart(lo.line + 1), extend);
        return;
    }
    const char* p = m_doc.linePointer(lo.line);
    const Pos target = withRules(encoding(), [&](auto rules) {
        using Rules = decltype(rules);
        Pos i = lo.offset;
        CharClass first = classAt<Rules>(p, len, i);
        // Skips the rest of the run the caret is in and then the blanks after it: in "foo  bar"
        // from 1 to 3 and on to 5. Starting on a blank, the first loop does all the work.
        while (i < len && classAt<Rules>(p, len, i) == first)
            i += Rules::charLength(p, len, i);
        while (i < len && classAt<Rules>(p, len, i) == CharClass::Blank)
            i += Rules::charLength(p, len, i);
        return i;
    });
    placeCaret(m_doc.lineStart(lo.line) + target, extend);
}

void EditorModel::moveToCell(RowIndex row, int cell, bool extend)
{
    Command cmd(*this);
    row = std::clamp(row, 0, m_rows.rowCount() - 1);
    LineIndex line = m_rows.lineOfRow(row);
    Pos start = m_rows.rowStartOffset(row);
    Pos end = m_rows.rowEndOffset(row);
    Pos lineStart = m_doc.lineStart(line);
    const char* p = m_doc.rangePointer(lineStart + start, end - start);
    int pastEnd = 0;
    Pos off = offsetOfCell(encoding(), p, end - start, std::max(cell, 0), m_tabSpaceCount, &pastEnd);
    bool last = m_rows.isLastRowOfLine(row);
    // The end of a wrapped row is the same position as the start of the next, so the flag keeps
    // the caret on the row that was asked for.
    bool upstream = off == end - start && !last && end > start;
    // Cells past the end count only on a line's last row, where there is free space to stand in;
    // placeCaret() drops them again when the caret is not free.
    placeCaret(lineStart + start + off, extend, last ? pastEnd : 0, upstream);
    if (m_virtual > 0)
        m_virtual = std::min(m_virtual, maxVirtual());
}

void EditorModel::selectWordAt(Pos pos)
{
    Command cmd(*this);
    LineOffset lo = lineOffsetOf(pos);
    Pos len = m_doc.lineLength(lo.line);
    const char* p = m_doc.linePointer(lo.line);
    ByteSpan span = wordAt(encoding(), p, len, lo.offset);
    Pos lineStart = m_doc.lineStart(lo.line);
    select(lineStart + span.start, lineStart + span.end);
}

LineOffset EditorModel::cellToLineOffset(RowIndex row, int cell) const
{
    // The lookup of moveToCell() without moving anything; cells past the row's end are not
    // reported.
    row = std::clamp(row, 0, m_rows.rowCount() - 1);
    LineIndex line = m_rows.lineOfRow(row);
    Pos start = m_rows.rowStartOffset(row);
    Pos end = m_rows.rowEndOffset(row);
    const char* p = m_doc.rangePointer(m_doc.lineStart(line) + start, end - start);
    Pos off = offsetOfCell(encoding(), p, end - start, std::max(cell, 0), m_tabSpaceCount);
    return {line, start + off};
}

int EditorModel::cellOfCaret() const
{
    // The column may include virtual cells and so exceed the length handed over with it.
    RowCol rc = caretRowCol();
    LineIndex line = m_rows.lineOfRow(rc.row);
    Pos start = m_rows.rowStartOffset(rc.row);
    Pos end = m_rows.rowEndOffset(rc.row);
    const char* p = m_doc.rangePointer(m_doc.lineStart(line) + start, end - start);
    return cellOfOffset(encoding(), p, end - start, rc.col, m_tabSpaceCount);
}

// ---- Editing ----

void EditorModel::fillVirtualSpace()
{
    // Turns the free space between line end and caret into real spaces, so inserted text lands
    // where the caret is shown. With a 10-byte line and 4 virtual cells, 4 spaces go in at 10 and
    // the caret moves to 14. Callers do this inside their undo group, so that the spaces are
    // undone along with the edit.
    if (m_virtual <= 0)
        return;
    QByteArray spaces(m_virtual, ' ');
    Pos at = m_caret;
    m_virtual = 0;
    m_doc.insert(at, spaces);
    // Set by hand because the change notice leaves a caret at the insertion point where it is.
    m_caret = at + spaces.size();
    m_anchor = m_caret;
}

// Shared by typing and line breaks; the caller opens the Command. The caret fields are written
// directly, since placeCaret() would break coalescing and make each typed piece its own undo step.
void EditorModel::insertAtCaret(QByteArrayView bytes, CoalesceKind kind)
{
    UndoHistory& undo = m_doc.undoHistory();
    undo.beginGroup(kind);
    bool replacedSelection = false;
    if (selected()) {
        Pos start = selStart();
        m_doc.remove(start, selLength());
        m_caret = m_anchor = start;
        m_virtual = 0;
        replacedSelection = true;
    } else {
        fillVirtualSpace();
    }
    // Overwriting applies to typed text only, and not when a selection has just been replaced, as
    // that has already made room.
    if (m_overWrite && !replacedSelection && kind == CoalesceKind::Typing) {
        // Each typed character takes the place of one character of the line.
        LineOffset lo = lineOffsetOf(m_caret);
        Pos len = m_doc.lineLength(lo.line);
        const char* p = m_doc.linePointer(lo.line);
        const Pos end = withRules(encoding(), [&](auto rules) {
            using Rules = decltype(rules);
            int chars = 0;
            // Counts characters, not bytes, because old and new ones may differ in length.
            for (Pos i = 0; i < bytes.size(); i += Rules::charLength(bytes.data(), bytes.size(), i))
                ++chars;
            Pos after = lo.offset;
            // Stops at the line's end, so the line end is never overwritten: two characters typed
            // before the last one of a line remove just that one.
            for (int c = 0; c < chars && after < len; ++c)
                after += Rules::charLength(p, len, after);
            return after;
        });
        if (end > lo.offset)
            m_doc.remove(m_caret, end - lo.offset);
    }
    Pos at = m_caret;
    Pos n = m_doc.insert(at, bytes);
    m_caret = m_anchor = at + n;
    m_upstream = false;
    m_desiredCell = -1;
    undo.endGroup();
}

void EditorModel::typeText(QByteArrayView bytes)
{
    if (m_readOnly || bytes.isEmpty())
        return;
    Command cmd(*this);
    insertAtCaret(bytes, CoalesceKind::Typing);
}

void EditorModel::newLine()
{
    if (m_readOnly)
        return;
    Command cmd(*this);
    QByteArray piece("\r\n");
    if (m_autoIndent) {
        // The indent comes from the line where the break will go, which with a selection is the
        // line of its start.
        LineOffset lo = lineOffsetOf(selected() ? selStart() : m_caret);
        const char* p = m_doc.linePointer(lo.line);
        // Only blanks before the caret are copied: with the caret at 2 in a line that begins with
        // 4 spaces, the new line gets 2.
        Pos len = std::min(lo.offset, m_doc.lineLength(lo.line));
        Pos i = 0;
        while (i < len && (p[i] == ' ' || p[i] == '\t'))
            ++i;
        piece.append(p, i);
    }
    m_virtual = 0; // a break in the free area needs no spaces before it
    insertAtCaret(piece, CoalesceKind::None);
    m_doc.undoHistory().breakCoalescing();
}

void EditorModel::backspace()
{
    if (m_readOnly)
        return;
    Command cmd(*this);
    if (selected()) {
        deleteSelection();
        return;
    }
    // In virtual space there is nothing to delete, so the caret just steps back one cell.
    if (m_virtual > 0) {
        placeCaret(m_caret, false, m_virtual - 1);
        return;
    }
    if (m_caret == 0)
        return;
    LineOffset lo = lineOffsetOf(m_caret);
    Pos from;
    if (lo.offset == 0) {
        from = m_caret - 2; // the line end before
    } else {
        Pos lineStart = m_doc.lineStart(lo.line);
        RowCol rc = m_rows.toRowCol(lo);
        // As in moveLeft(), column 0 here means a wrapped row, so the scan begins on the row
        // above, within the same line.
        Pos scan = m_rows.rowStartOffset(rc.col == 0 ? rc.row - 1 : rc.row);
        const Pos scanned = lo.offset - scan;
        const char* p = m_doc.rangePointer(lineStart + scan, scanned);
        from = lineStart + scan
            + withRules(encoding(), [&](auto rules) { return decltype(rules)::prevChar(p, scanned, 0, scanned); });
    }
    UndoHistory& undo = m_doc.undoHistory();
    undo.beginGroup(CoalesceKind::Backspace);
    m_doc.remove(from, m_caret - from);
    undo.endGroup();
    // Not done through placeCaret(), which would break coalescing and split a run of backspaces
    // into separate undo steps.
    m_caret = m_anchor = from;
    m_upstream = false;
    m_desiredCell = -1;
}

void EditorModel::deleteForward()
{
    if (m_readOnly)
        return;
    Command cmd(*this);
    if (selected()) {
        deleteSelection();
        return;
    }
    LineOffset lo = lineOffsetOf(m_caret);
    Pos len = m_doc.lineLength(lo.line);
    UndoHistory& undo = m_doc.undoHistory();
    undo.beginGroup(CoalesceKind::Delete);
    if (lo.offset >= len) {
        if (lo.line < m_doc.lineCount() - 1) {
            // Real spaces are put in first, so the following line joins at the caret's cell. This
            // also moves the caret to the new line end, where the two bytes of CR LF are then
            // removed.
            fillVirtualSpace();
            m_doc.remove(m_caret, 2);
        }
    } else {
        // Limited to the line, so the character is measured without reading into the line end.
        const Pos ahead = std::min<Pos>(kMaxCharBytes, len - lo.offset);
        const char* p = m_doc.rangePointer(m_caret, ahead);
        m_doc.remove(m_caret,
                     withRules(encoding(), [&](auto rules) { return decltype(rules)::charLength(p, ahead, 0); }));
    }
    undo.endGroup();
    m_anchor = m_caret;
    m_upstream = false;
    m_desiredCell = -1;
}

void EditorModel::deleteSelection()
{
    if (!selected())
        return;
    Command cmd(*this);
    Pos start = selStart();
    m_doc.remove(start, selLength());
    placeCaret(start, false);
}

void EditorModel::undo()
{
    if (m_readOnly)
        return;
    Command cmd(*this);
    // Format and caret line must be read before undoing, which may change both.
    const Format before = format();
    const LineIndex caretLine = m_doc.lineOfPosition(m_caret);
    // A conversion's switch of encoding happens while the text is empty, so
    // the rows are laid out by the right rules as its bytes come back.
    Pos p = m_doc.undo();
    // A conversion puts the whole text back, which would leave the caret at
    // its end: it stays on its line instead, as the conversion left it.
    if (p >= 0 && format() != before)
        p = m_doc.lineStart(std::min(caretLine, m_doc.lineCount() - 1));
    // A negative position means there is nowhere to go, and the caret stays as the edits left it.
    if (p >= 0)
        placeCaret(p, false);
    reportFormat(before);
}

void EditorModel::redo()
{
    if (m_readOnly)
        return;
    Command cmd(*this);
    // The same rule as in undo(): when the format changes the caret keeps its line, and otherwise
    // it goes where the document says.
    const Format before = format();
    const LineIndex caretLine = m_doc.lineOfPosition(m_caret);
    Pos p = m_doc.redo();
    if (p >= 0 && format() != before)
        p = m_doc.lineStart(std::min(caretLine, m_doc.lineCount() - 1));
    if (p >= 0)
        placeCaret(p, false);
    reportFormat(before);
}

// ---- View ----

void EditorModel::setTopRow(RowIndex row)
{
    // The last page stays full: with 100 rows and 30 visible the top row is at most 70, and a text
    // shorter than the view starts at 0.
    RowIndex maxTop = std::max(m_rows.rowCount() - m_visibleRows, 0);
    m_topRow = std::clamp(row, 0, maxTop);
    // Inside a command the callback is held back, as notifyCaret() sends it once at the end.
    if (onViewChanged && m_commandDepth == 0)
        onViewChanged();
}

void EditorModel::setVisibleRows(int n)
{
    // At least one row is assumed, and setting the top row again clamps it to the new height.
    m_visibleRows = std::max(n, 1);
    setTopRow(m_topRow);
}

void EditorModel::setLeftCell(int cell)
{
    // A wrapped view does not scroll sideways, so its left cell is held at 0.
    m_leftCell = m_wordWrap ? 0 : std::max(cell, 0);
    if (onViewChanged && m_commandDepth == 0)
        onViewChanged();
}

void EditorModel::ensureCaretVisible()
{
    RowIndex r = row();
    // Scrolls just far enough: a caret above the view becomes the top row and one below it the
    // last. For row 50 with 20 rows visible the top row becomes 31.
    if (r < m_topRow)
        setTopRow(r);
    else if (r >= m_topRow + m_visibleRows)
        setTopRow(r - m_visibleRows + 1);
    if (m_wordWrap) {
        m_leftCell = 0;
        return;
    }
    int cell = cellOfCaret();
    // Keeps some cells visible beyond the caret, fewer in a narrow view: 20 columns give 5. With
    // 80 columns and the caret at cell 100 the left cell becomes 29, which leaves 8 cells to the
    // right of the caret.
    int margin = std::min(8, m_visibleCols / 4);
    if (cell < m_leftCell)
        setLeftCell(std::max(cell - margin, 0));
    else if (cell >= m_leftCell + m_visibleCols)
        setLeftCell(cell - m_visibleCols + 1 + margin);
}

// ---- Notifications ----

void EditorModel::onDocumentChanged(const DocumentChange& change)
{
    m_modified = true;
    // After a change of the whole text old positions mean nothing, so caret, selection and scroll
    // position go back to the start.
    if (change.wholeText) {
        m_caret = m_anchor = 0;
        m_virtual = 0;
        m_upstream = false;
        m_desiredCell = -1;
        m_topRow = 0;
        m_leftCell = 0;
    } else {
        // Keeps a position on the same text when something before it changes. Inserting 3 bytes at
        // 10 moves 12 to 15 but leaves 10 alone; removing 4 bytes at 10 moves 20 to 16, while 12,
        // inside the removed part, falls back to 10.
        auto shift = [&](Pos& p) {
            if (change.insertedLength > 0 && p > change.position)
                p += change.insertedLength;
            if (change.removedLength > 0 && p > change.position)
                p = std::max(change.position, p - change.removedLength);
        };
        shift(m_caret);
        shift(m_anchor);
    }
    if (onTextChanged)
        onTextChanged();
}

void EditorModel::notifyCaret()
{
    RowCol rc = caretRowCol();
    // Both are compared because either can change alone: a new wrap width moves the row but not
    // the position, and an edit further up may shift the position but not row and column.
    if (rc != m_lastReportedCaret || m_caret != m_lastReportedPos) {
        m_lastReportedCaret = rc;
        m_lastReportedPos = m_caret;
        if (onCaretMoved)
            onCaretMoved();
    }
    // Sent even when the caret stayed, since the command may have changed text, layout or scroll
    // position.
    if (onViewChanged)
        onViewChanged();
}

bool EditorModel::checkInvariants() const
{
    if (!m_doc.checkInvariants() || !m_rows.checkInvariants())
        return false;
    // Caret and anchor must lie within the text and on character boundaries. That holds between
    // commands, but may not in the middle of one, before its end has snapped them.
    for (Pos p : {m_caret, m_anchor}) {
        if (p < 0 || p > m_doc.length() || m_doc.snapToBoundary(p) != p)
            return false;
    }
    return m_virtual >= 0 && (m_caretFree || m_virtual == 0);
}

} // namespace tw
