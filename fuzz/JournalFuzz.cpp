// Recovers arbitrary bytes as an edit journal: whatever a crash, a disk or a
// hand left in the journal folder, recovery must not crash, and the document
// it gives must hold together.
//
// Input: the journal file's bytes.

#include "editor/EditJournal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace tw;

namespace {

QString scratchFile()
{
    static QString path = QDir::temp().filePath(QStringLiteral("tagwright-fuzz-%1.journal").arg(getpid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile f(scratchFile());
        if (!f.open(QIODevice::WriteOnly))
            abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TextDocument doc;
    const RecoveryResult result = recoverJournal(scratchFile(), doc);
    if (!doc.checkInvariants()) {
        fprintf(stderr, "journal_fuzz: the recovered document is broken\n");
        abort();
    }
    if (result.ok && (result.droppedTailBytes < 0 || result.droppedTailBytes > qint64(size))) {
        fprintf(stderr, "journal_fuzz: a dropped tail larger than the journal\n");
        abort();
    }
    return 0;
}
