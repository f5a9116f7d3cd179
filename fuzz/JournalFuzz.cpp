// Two checks, chosen by the input's first byte.
//
// Even: the rest is recovered as an edit journal's bytes. Whatever a crash, a
// disk or a hand left in the journal folder, recovery must not crash, and the
// document it gives must hold together. (The checksums keep most mutations
// on the framing's paths; the odd half reaches the replay.)
//
// Odd: a round trip. The second byte gives the length of a file, which is
// loaded (its encoding and line ends detected); the rest is an edit script,
// three bytes a step, run with a journal on. Recovering the journal must give
// the same text, encoding and line ends.

#include "common/FileErrors.h"
#include "editor/EditJournal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace tw;

namespace {

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "journal_fuzz: %s\n", what);
    abort();
}

QString scratchFile()
{
    static QString path = QDir::temp().filePath(QStringLiteral("tagwright-fuzz-%1.journal").arg(getpid()));
    return path;
}

void roundTrip(const uint8_t* data, size_t size)
{
    static const QString base = QDir::temp().filePath(QStringLiteral("tagwright-fuzz-%1.html").arg(getpid()));
    static const QString folder = QDir::temp().filePath(QStringLiteral("tagwright-fuzz-%1-journals").arg(getpid()));
    static const QByteArray pieces[] = {"a", "\r\n", "\n", "\r", "\x82\xa0", "x\ry\nz"};
    const size_t fileSize = size > 0 ? std::min<size_t>(data[0], size - 1) : 0;
    {
        QFile f(base);
        if (!f.open(QIODevice::WriteOnly))
            abort();
        f.write(reinterpret_cast<const char*>(data + 1), qint64(fileSize));
    }
    TextDocument doc;
    try {
        doc.loadFromFile(base);
    } catch (const FileError&) {
        return;
    }
    EditJournal journal(folder, doc, journalIdentity(doc, base));
    for (size_t i = 1 + fileSize; i + 3 <= size; i += 3) {
        const Pos at = doc.length() == 0 ? 0 : Pos(data[i + 1] * 257 + data[i + 2]) % (doc.length() + 1);
        switch (data[i] % 6) {
        case 0: doc.insert(at, pieces[data[i + 2] % std::size(pieces)]); break;
        case 1: doc.remove(at, data[i + 1] % 7); break;
        case 2: doc.undo(); break;
        case 3: doc.redo(); break;
        case 4: doc.setEncoding(Encoding(data[i + 1] % 3)); break;
        default: doc.undoHistory().breakCoalescing(); break;
        }
    }
    journal.flush();
    TextDocument recovered;
    const RecoveryResult result = recoverJournal(journal.filePath(), recovered);
    journal.discard();
    if (!result.ok || result.fileChanged || result.damaged)
        fail("the journal did not recover");
    if (recovered.text() != doc.text() || recovered.fileEncoding() != doc.fileEncoding()
        || recovered.lineEndStyle() != doc.lineEndStyle() || recovered.lineEndsMixed() != doc.lineEndsMixed()
        || recovered.lineEndKinds() != doc.lineEndKinds())
        fail("the recovered document differs");
    if (!recovered.checkInvariants())
        fail("the recovered document is broken");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0 && (data[0] & 1)) {
        roundTrip(data + 1, size - 1);
        return 0;
    }
    if (size > 0) {
        ++data;
        --size;
    }
    {
        QFile f(scratchFile());
        if (!f.open(QIODevice::WriteOnly))
            abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TextDocument doc;
    const RecoveryResult result = recoverJournal(scratchFile(), doc);
    if (!doc.checkInvariants())
        fail("the recovered document is broken");
    if (result.ok && (result.droppedTailBytes < 0 || result.droppedTailBytes > qint64(size)))
        fail("a dropped tail larger than the journal");
    return 0;
}
