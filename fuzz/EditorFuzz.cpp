// Drives the loader, the row map and a random edit script, then checks that
// undoing every step gives the loaded bytes back.
//
// Input: two bytes giving the length of the file part, the file's bytes, then
// the edit script, two bytes a step.

#include "editor/EditorModel.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

using namespace tw;

namespace {

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "editor_fuzz: %s\n", what);
    abort();
}

// What loading must make of the bytes: every byte kept, every line end CR LF.
QByteArray expectedText(const QByteArray& bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString scratchFile()
{
    static QString path = QDir::temp().filePath(QStringLiteral("tagwright-fuzz-%1.txt").arg(getpid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t fileLen = std::min<size_t>((data[0] | (data[1] << 8)), size - 2);
    QByteArray file(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(fileLen));
    const uint8_t* script = data + 2 + fileLen;
    size_t steps = (size - 2 - fileLen) / 2;

    {
        QFile f(scratchFile());
        if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
            fail("cannot write the scratch file");
    }

    EditorModel m;
    m.setUndoListMax(1 << 20);
    m.setWordWrap(script && steps > 0 && (script[0] & 1));
    m.setVisibleRows(10);
    // Shift-JIS bytes as they are: a file that looks like UTF-16 or
    // ISO-2022-JP would otherwise be converted, which the encoding target covers.
    m.loadFromFile(scratchFile(), FileEncoding::ShiftJis);
    const QByteArray loaded = m.text();
    if (loaded != expectedText(file))
        fail("loaded text differs from the file");
    if (!m.checkInvariants())
        fail("invariants broken after loading");

    static const char* pieces[] = {"a", "\x82\xa0", "\r\n", "\t", "\x95\\", "\x81", "<B>", "\r"};
    for (size_t i = 0; i < steps; ++i) {
        uint8_t op = script[2 * i], arg = script[2 * i + 1];
        Pos len = m.document().length();
        switch (op % 20) {
        case 0: m.typeText(pieces[arg % 8]); break;
        case 1: m.newLine(); break;
        case 2: m.backspace(); break;
        case 3: m.deleteForward(); break;
        case 4: m.setSelStart(len ? arg * len / 255 : 0); break;
        case 5: m.setSelLength(arg % 17); break;
        case 6: m.setSelText(pieces[arg % 8]); break;
        case 7:
            if (m.linesCount() > 0)
                m.putLine(arg % m.linesCount(), pieces[arg % 8]);
            break;
        case 8: m.setWrapByte(arg); break;
        case 9: m.setWordWrap(arg & 1); break;
        case 10: m.setTabSpaceCount(arg % 10); break;
        case 11: m.undo(); break;
        case 12: m.redo(); break;
        case 13: m.moveRows(static_cast<int>(arg % 7) - 3, arg & 8); break;
        case 14: m.moveToCell(arg % std::max(m.rows().rowCount(), 1), arg % 40, arg & 64); break;
        case 15: m.setOverWrite(arg & 1); break;
        case 16: m.setCaretFree(arg & 1); break;
        case 17: m.setCol(arg); break;
        case 18:
            if (arg & 1)
                m.moveRight(arg & 2);
            else
                m.moveLeft(arg & 2);
            break;
        case 19: m.selectWordAt(len ? arg * len / 255 : 0); break;
        }
        if (m.caretPosition() < 0 || m.caretPosition() > m.document().length())
            fail("caret outside the text");
    }
    if (!m.checkInvariants())
        fail("invariants broken after editing");
    while (m.canUndo())
        m.undo();
    if (m.text() != loaded)
        fail("undoing every step does not give the loaded text back");
    if (!m.checkInvariants())
        fail("invariants broken after undoing");
    return 0;
}
