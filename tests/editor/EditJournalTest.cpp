/*
 * Checks that an edit journal, written alongside a document, brings the document back after a
 * crash. The usual path is to build a document, attach an EditJournal, edit, copy the flushed
 * journal aside, replay the copy into a fresh TextDocument with recoverJournal, and compare the
 * two. Other tests cut, corrupt or re-version the journal's bytes, or change the page it started
 * from, to pin down what recovery reports and still restores. Order matters throughout: a journal
 * is attached before the edits it should hold, and EditJournal::resume is given a document that
 * recoverJournal has just filled.
 */
#include "editor/EditJournal.h"
#include "editor/EditorModel.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <utility>

using namespace tw;
using tw::test::readAll;
using tw::test::writeFile;

namespace {

// "日本語" in Shift-JIS.
const QByteArray kNihongo("\x93\xfa\x96\x7b\x8c\xea");

// Each test gets its own temporary directory. Journals go in a subdirectory of it, so that
// findOrphanJournals(journals()) does not meet the crash copies, pages and saved output placed
// beside it.
class JournalTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    QString journals() const { return dir.filePath(QStringLiteral("journals")); }

    // The journal as the disk holds it now, copied aside the way a crash
    // would leave it.
    QString crashCopy(EditJournal& journal, const QString& name = QStringLiteral("crash.journal"))
    {
        // Without this, edits not yet written out would be absent from the copy and the comparison
        // would fail for the wrong reason.
        journal.flush();
        const QString copy = file(name);
        // QFile::copy does not overwrite, and a test may ask for the same copy name more than
        // once.
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(journal.filePath(), copy));
        return copy;
    }

    // What saving writes, and the rest a later edit depends on.
    void expectSameDocument(const TextDocument& recovered, const TextDocument& expected)
    {
        EXPECT_EQ(recovered.text(), expected.text());
        EXPECT_EQ(recovered.fileEncoding(), expected.fileEncoding());
        EXPECT_EQ(recovered.lineEndStyle(), expected.lineEndStyle());
        EXPECT_EQ(recovered.lineEndsMixed(), expected.lineEndsMixed());
        EXPECT_EQ(recovered.awaitsAgreement(), expected.awaitsAgreement());
        EXPECT_TRUE(recovered.checkInvariants());
        // The saved bytes are compared as well as the text, because a file's encoding can differ
        // from the one the text is held in, as with a UTF-16 file held as UTF-8.
        recovered.saveToFile(file(QStringLiteral("recovered.out")));
        expected.saveToFile(file(QStringLiteral("expected.out")));
        EXPECT_EQ(readAll(file(QStringLiteral("recovered.out"))), readAll(file(QStringLiteral("expected.out"))));
    }

    QTemporaryDir dir;
};

// Random edits through the paths the editor uses: one-step replacements,
// plain insertions and removals, undo and redo.
void randomEdits(EditorModel& model, unsigned seed, int steps)
{
    // Some pieces are chosen to interact: a "\r" put in front of a "\n" makes one CR LF, and an
    // insertion or a short removal can split a pair or a two-byte character.
    static const QByteArray pieces[] = {"a", kNihongo, "\r\n", "x\ny", "\r", "z\r\n\n", "<p>"};
    // A fixed seed gives the same edits on each run, so a failing script can be repeated. The
    // numbers are drawn in separate statements to keep their order fixed too.
    std::mt19937 rng(seed);
    TextDocument& doc = model.document();
    for (int i = 0; i < steps; ++i) {
        const Pos length = doc.length();
        // The + 1 lets an edit land at the very end, and keeps the modulus above zero when the
        // document is empty.
        const Pos at = Pos(rng() % quint32(length + 1));
        // Between 0 and 5 bytes, clamped to what is left: with length 10 and at 8, no more than 2.
        // A length of 0 makes a removal that removes nothing, which is one of the cases wanted.
        const Pos len = std::min<Pos>(Pos(rng() % 6), length - at);
        const QByteArray& piece = pieces[rng() % std::size(pieces)];
        // Half of the six outcomes move through the history, and the default takes two steps back,
        // so later edits often follow an undo. Undo and redo are also called when there may be
        // nothing to undo or redo.
        switch (rng() % 6) {
        case 0: model.replaceRange(at, len, piece); break;
        case 1: doc.insert(at, piece); break;
        case 2: doc.remove(at, len); break;
        case 3: model.undo(); break;
        case 4: model.redo(); break;
        default:
            model.undo();
            model.undo();
            break;
        }
    }
}

// Every `search` in the text replaced in one pass, as a replace-all makes it.
void replaceEvery(EditorModel& model, const QByteArray& search, const QByteArray& replacement)
{
    // Positions are collected from this one copy, so they all refer to the text before any
    // replacement. The search goes on behind each match, so spots ascend and do not overlap: "aa"
    // in "aaaa" gives 0 and 2. `search` must not be empty, or the loop would stay at one position.
    const QByteArray text = model.text();
    BlockVector<Pos> starts, lengths;
    for (qsizetype at = text.indexOf(search); at >= 0; at = text.indexOf(search, at + search.size())) {
        starts.push_back(at);
        lengths.push_back(search.size());
    }
    EXPECT_TRUE(model.replaceSpots(starts, lengths, replacement));
}

using Edits = std::function<void(EditorModel&)>;

// One scenario for JournalRoundTrip. The file is written and loaded, beforeSave runs and is saved,
// the journal is attached, and then edit runs under it.
struct Script {
    const char* name;
    QByteArray file; // empty: an unnamed document
    Edits edit;
    // A value below the default makes the journal compact early, and also turns on the test's
    // check of the journal's size.
    qint64 compactionFloor = EditJournal::kCompactionFloor;
    // Done and saved over the file before the journal starts, as after a
    // save, where the file read back need not look like the document.
    Edits beforeSave = nullptr;
};

class JournalRoundTrip : public JournalTest, public ::testing::WithParamInterface<Script> {};

// Runs one script under a journal, recovers from a copy while the original document is still
// alive, and compares the two. The path stays empty for an unnamed document, and that also decides
// whether a file stamp is expected afterwards.
TEST_P(JournalRoundTrip, RecoversTheDocumentByteForByte)
{
    const Script& script = GetParam();
    EditorModel model;
    QString path;
    if (!script.file.isEmpty()) {
        path = file(QStringLiteral("page.html"));
        writeFile(path, script.file);
        model.loadFromFile(path);
        if (script.beforeSave) {
            script.beforeSave(model);
            model.saveToFile(path);
        }
    }
    // Attached only after the load and any save, so the journal's starting point is the file as it
    // is now on the disk; what beforeSave did is not among its edits.
    EditJournal journal(journals(), model.document(), journalIdentity(model.document(), path));
    journal.setCompactionFloor(script.compactionFloor);
    script.edit(model);
    const QString crashed = crashCopy(journal);
    // The limit follows the document's size and not the number of edits. For a document of 100
    // bytes it is 4 * (100 + 1024) = 4496 bytes; the 1024 leaves room when the text is nearly
    // empty.
    if (script.compactionFloor < EditJournal::kCompactionFloor) {
        // Header, snapshot, and the records since: not the whole history.
        EXPECT_LT(QFileInfo(crashed).size(), 4 * (model.document().length() + 1024));
    }

    TextDocument recovered;
    const RecoveryResult result = recoverJournal(crashed, recovered);
    ASSERT_TRUE(result.ok) << result.problem.toStdString();
    EXPECT_FALSE(result.fileChanged);
    EXPECT_FALSE(result.damaged);
    EXPECT_EQ(result.droppedTailBytes, 0);
    // Recovery onto an unchanged file stays tied to that file, while a recovered unnamed document
    // has no stamp.
    EXPECT_EQ(recovered.fileStamp().exists(), !path.isEmpty());
    expectSameDocument(recovered, model.document());

    // A line end typed after recovery is written as it would have been.
    const Pos middle = recovered.length() / 2;
    // The position is computed once, before this insertion makes the recovered text 7 bytes
    // longer, so both documents are edited at the same place.
    recovered.insert(middle, "\r\nnew\r\n");
    model.document().insert(middle, "\r\nnew\r\n");
    expectSameDocument(recovered, model.document());
}

// Holds CR LF, LF and lone CR, an empty line, two-byte characters, and a lone CR as its last byte.
const QByteArray kMixed = "<p>a\r\nb\nc\r" + kNihongo + "\n\nend\r";

// Each script's name becomes part of the test's name, so names have to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Scripts, JournalRoundTrip,
    ::testing::Values(Script{"RandomEditsUndoAndRedo", "<html>\r\n" + kNihongo + "\r\n</html>\r\n",
                             [](EditorModel& m) { randomEdits(m, 1, 400); }},
                      // Undoing the removal puts every kind of line end back in the middle.
                      Script{"MixedLineEnds", kMixed,
                             [](EditorModel& m) {
                                 // Leaves just the first and last bytes, "<" and the closing "\r",
                                 // so every line end between them has to come back through the
                                 // undo.
                                 m.document().remove(1, m.document().length() - 2);
                                 m.undo();
                                 m.document().insert(0, "!"); // no redo of the removal
                                 randomEdits(m, 2, 60);
                             }},
                      // Read back, the saved file has no line end to tell its style by.
                      Script{"SavedWithoutLineEnds", "a\nb\n", [](EditorModel& m) { m.document().insert(0, "x\r\n"); },
                             EditJournal::kCompactionFloor,
                             [](EditorModel& m) {
                                 m.document().remove(0, m.document().length());
                                 m.document().insert(0, "only");
                             }},
                      // Read back, the saved file has one kind of line end left.
                      Script{"SavedMixedWithOneKindLeft", kMixed,
                             [](EditorModel& m) { m.document().insert(2, "\r\n"); }, EditJournal::kCompactionFloor,
                             [](EditorModel& m) {
                                 m.document().remove(0, m.document().length());
                                 m.document().insert(0, "a\r\nb");
                             }},
                      Script{"ConversionAndItsUndo", "<meta charset=\"Shift_JIS\">\n" + kNihongo + "\r\nx\r",
                             [](EditorModel& m) {
                                 // The first undo takes back the insertion, the second the
                                 // conversion; the redo and the last undo cross the conversion
                                 // twice more. The text is then Shift-JIS again, which is why
                                 // Shift-JIS bytes are inserted at the end.
                                 m.convert(m.planConversion(FileEncoding::Utf8), true);
                                 m.document().insert(m.document().length(), "\xe3\x81\x82\n");
                                 m.undo();
                                 m.undo(); // the conversion
                                 m.redo();
                                 m.undo();
                                 m.document().insert(0, kNihongo);
                             }},
                      // Saving changes its bytes (JIS-Roman goes as ASCII); undoing the
                      // conversion counts as the user's agreement to that.
                      Script{"InexactIso2022JpConvertedBack", "\x1b(Jab\x1b(B\r\n\x1b$B$\"\x1b(B\r\n",
                             [](EditorModel& m) {
                                 m.convert(m.planConversion(FileEncoding::Utf8), false);
                                 m.undo();
                             }},
                      Script{"Utf16FileHeldAsUtf8",
                             QByteArray("\xff\xfe"
                                        "a\0\r\0\n\0B0",
                                        10),
                             [](EditorModel& m) { m.document().insert(1, "\xe3\x81\x84\r\n"); }},
                      Script{"UnnamedWithAnEncodingSwitch",
                             {},
                             [](EditorModel& m) {
                                 m.typeText("first\r\n" + kNihongo);
                                 m.setEncoding(Encoding::EucJp);
                                 // The pieces still include Shift-JIS bytes, which are not valid
                                 // EUC-JP. The journal has to give bytes back as they were,
                                 // whatever they mean in the current encoding.
                                 randomEdits(m, 3, 100);
                             }},
                      // The owner should start a new journal; if it does not, the load is
                      // a snapshot with the new file's line ends.
                      Script{"AnotherFileLoadedMidway", "a\r\nb\r\n",
                             [](EditorModel& m) {
                                 m.document().insert(0, "x");
                                 // This directory is deleted when the lambda returns, before
                                 // recovery runs, so the loaded text can only come from the
                                 // journal itself.
                                 QTemporaryDir other;
                                 writeFile(other.filePath(QStringLiteral("other.html")), kMixed);
                                 m.loadFromFile(other.filePath(QStringLiteral("other.html")));
                                 randomEdits(m, 6, 100);
                             }},
                      // Undone, a replace-all puts back what each spot held.
                      Script{"ReplaceAllUndoneAndRedone", "<td>a</td>\r\n<TD>" + kNihongo + "</td>\r\n<td>b</td>",
                             [](EditorModel& m) {
                                 // The search is case-sensitive, so this replaces two spots and
                                 // leaves "<TD>" alone. The later pass over "td" has an empty
                                 // replacement, which covers a replace-all that only removes.
                                 replaceEvery(m, "<td>", "<td class=\"x\">");
                                 m.document().insert(3, "y");
                                 m.undo();
                                 m.undo(); // the replace-all
                                 m.redo();
                                 replaceEvery(m, "td", "");
                                 randomEdits(m, 7, 60);
                                 replaceEvery(m, "a", kNihongo);
                                 m.undo();
                             }},
                      Script{"CompactedNamed", kMixed, [](EditorModel& m) { randomEdits(m, 4, 300); }, 1024},
                      Script{"CompactedUnnamed", {}, [](EditorModel& m) { randomEdits(m, 5, 300); }, 1024}),
    [](const auto& info) { return std::string(info.param.name); });

// Measures the journal before and after its last record, then tries every cut between the two
// sizes. A partly written record is an ordinary result of a crash: it is counted in
// droppedTailBytes, is not called damage, and leaves the text as it was before that record.
TEST_F(JournalTest, ACutTailRestoresEveryCompleteRecord)
{
    // The last record an insertion, or a replace-all's.
    for (const bool replaceAll : {false, true}) {
        SCOPED_TRACE(replaceAll ? "replace-all" : "insertion");
        EditorModel model;
        const QString page = file(QStringLiteral("page.html"));
        writeFile(page, "one\r\ntwo\r\n");
        model.loadFromFile(page);
        EditJournal journal(journals(), model.document(), journalIdentity(model.document(), page));
        model.document().insert(3, "A");
        model.document().remove(0, 2);
        journal.flush();
        // The end of the second edit's record, and so the start of the last one. The flush above
        // makes the size on the disk exact.
        const qint64 before = QFileInfo(journal.filePath()).size();
        const QByteArray textBefore = model.text();
        if (replaceAll)
            replaceEvery(model, "o", "[o]");
        else
            model.document().insert(4, "last\r\n");
        const QByteArray whole = readAll(crashCopy(journal));
        ASSERT_GT(whole.size(), before);

        // Both ends are included. At cut == before nothing is dropped and the last edit is simply
        // absent; at the full size it is present. In between, a cut 17 bytes into the record drops
        // 17 bytes.
        for (qint64 cut = before; cut <= whole.size(); ++cut) {
            SCOPED_TRACE(cut);
            const QString torn = file(QStringLiteral("torn.journal"));
            writeFile(torn, whole.first(cut));
            TextDocument recovered;
            const RecoveryResult result = recoverJournal(torn, recovered);
            ASSERT_TRUE(result.ok);
            EXPECT_FALSE(result.damaged);
            EXPECT_EQ(result.droppedTailBytes, cut == whole.size() ? 0 : cut - before);
            EXPECT_EQ(recovered.text(), cut == whole.size() ? model.text() : textBefore);
        }
        // A crash can also leave zeros where the tail was to be.
        QByteArray zeros = whole.first(before);
        // A run of zeros has to be taken as an unwritten tail and not as a record with a bad
        // checksum.
        zeros.append(QByteArray(40, '\0'));
        writeFile(file(QStringLiteral("zeros.journal")), zeros);
        TextDocument recovered;
        const RecoveryResult result = recoverJournal(file(QStringLiteral("zeros.journal")), recovered);
        EXPECT_FALSE(result.damaged);
        EXPECT_EQ(result.droppedTailBytes, 40);
        EXPECT_EQ(recovered.text(), textBefore);
        journal.discard();
    }
}

// Unlike a cut tail, a changed byte inside a record with more data behind it counts as damage.
// Recovery still restores what comes before it, and the file is left in place.
TEST_F(JournalTest, DamageIsReportedAndTheJournalKept)
{
    TextDocument doc;
    // Held by pointer so that it can be ended before its file is altered and searched for; a
    // journal still in use is not listed as an orphan.
    std::unique_ptr<EditJournal> journal =
        std::make_unique<EditJournal>(journals(), doc, journalIdentity(doc, QString()));
    doc.insert(0, "first ");
    journal->flush();
    const qint64 middle = QFileInfo(journal->filePath()).size();
    doc.insert(6, "second ");
    doc.insert(13, "third");
    const QString path = journal->filePath();
    // The last two edits were not flushed, so ending the journal has to write them; otherwise
    // middle + 20 would lie beyond the bytes read back.
    journal.reset();

    QByteArray bytes = readAll(path);
    bytes[middle + 20] = char(bytes[middle + 20] ^ 0x40); // inside the second record
    writeFile(path, bytes);
    const QList<JournalSummary> found = findOrphanJournals(journals());
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].damaged);
    EXPECT_FALSE(found[0].problem.isEmpty());
    // Counted from the start of the damaged record to the end of the file. The third record is
    // intact but is dropped too, since its position assumes the second edit was made.
    EXPECT_EQ(found[0].droppedTailBytes, bytes.size() - middle);

    TextDocument recovered;
    const RecoveryResult result = recoverJournal(path, recovered);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.damaged);
    EXPECT_FALSE(result.problem.isEmpty());
    EXPECT_EQ(recovered.text(), QByteArray("first "));
    EXPECT_TRUE(QFile::exists(path));

    // A damaged header leaves nothing to restore, and the file stays too.
    bytes[10] = char(bytes[10] ^ 1);
    // Byte 10 lies in the version field, bytes 8 to 11, which the header's checksum also covers.
    // The earlier change in the second record is still there as well.
    writeFile(path, bytes);
    const RecoveryResult bad = recoverJournal(path, recovered);
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.damaged);
    EXPECT_TRUE(findOrphanJournals(journals()).value(0).damaged);
    EXPECT_TRUE(QFile::exists(path));
}

struct ChangedBase {
    const char* name;
    std::optional<QByteArray> now; // the file on the disk at recovery; none: deleted
    QByteArray recovered;
};

class JournalChangedBase : public JournalTest, public ::testing::WithParamInterface<ChangedBase> {};

// Records edits against one file, then puts other content, or none, in its place before recovery.
// The result must have no file stamp, so it is not taken for the state of the file now at that
// path.
TEST_P(JournalChangedBase, ReplaysTheEditsOntoWhatIsThereAsUnnamed)
{
    const ChangedBase& c = GetParam();
    const QString page = file(QStringLiteral("page.html"));
    writeFile(page, "0123456789");
    QString crashed;
    {
        TextDocument doc;
        doc.loadFromFile(page);
        EditJournal journal(journals(), doc, journalIdentity(doc, page));
        // On the original the three edits give "01234567A89", "01567A89" and "01567A8\r\n9". Each
        // position refers to the text left by the edit before it.
        doc.insert(8, "A");
        doc.remove(2, 3);
        doc.insert(7, "\r\n");
        crashed = crashCopy(journal);
    }
    QFile::remove(page);
    if (c.now)
        writeFile(page, *c.now);

    TextDocument recovered;
    const RecoveryResult result = recoverJournal(crashed, recovered);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.fileChanged);
    EXPECT_FALSE(recovered.fileStamp().exists());
    EXPECT_EQ(recovered.text(), c.recovered);
    EXPECT_TRUE(recovered.checkInvariants());
}

// Positions and lengths are clamped to the text at hand. With "xyz", the insertion at 8 lands at 3
// giving "xyzA", the removal of 3 bytes at 2 takes the 2 that remain, and the insertion at 7 lands
// at 2, giving "xy\r\n". With the file deleted, the replay starts from an empty text.
INSTANTIATE_TEST_SUITE_P(Bases, JournalChangedBase,
                         ::testing::Values(
                             // Same size, other bytes: only the hash tells.
                             ChangedBase{"SameSize", QByteArray("abcdefghij"), "abfghAi\r\nj"},
                             ChangedBase{"Shorter", QByteArray("xyz"), "xy\r\n"},
                             ChangedBase{"Deleted", std::nullopt, "A\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalTest, LiveJournalsAreNotOrphansAndDiscardRemovesTheFile)
{
    TextDocument doc;
    const QString page = file(QStringLiteral("page.html"));
    writeFile(page, "text");
    doc.loadFromFile(page);
    auto journal = std::make_unique<EditJournal>(journals(), doc, journalIdentity(doc, page));
    const QString path = journal->filePath();
    doc.insert(0, "x");

    // The writer puts the edit on the disk without being asked.
    const qint64 header = QFileInfo(path).size();
    // Waits at most 100 * 50 ms = 5 s. A new QFileInfo is made each time because one object caches
    // the size it has read.
    for (int i = 0; i < 100 && QFileInfo(path).size() == header; ++i)
        QThread::msleep(50);
    EXPECT_GT(QFileInfo(path).size(), header);

    EXPECT_TRUE(findOrphanJournals(journals()).isEmpty());
    TextDocument other;
    // A journal has one writer at a time, so it cannot be resumed while its owner is still alive.
    EXPECT_EQ(EditJournal::resume(path, other), nullptr);

    journal.reset(); // the process's end without a save
    const QList<JournalSummary> found = findOrphanJournals(journals());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].journalPath, path);
    EXPECT_EQ(found[0].documentPath, page);
    EXPECT_EQ(found[0].records, 1);
    EXPECT_EQ(found[0].changeBytes, 1);
    EXPECT_FALSE(found[0].damaged);

    // A second journal on the same document. An edit made after discard must not bring its file
    // back, and the first journal's orphan must remain the only one.
    EditJournal second(journals(), doc, journalIdentity(doc, page));
    doc.insert(0, "y");
    second.discard();
    doc.insert(0, "z");
    EXPECT_FALSE(QFile::exists(second.filePath()));
    EXPECT_EQ(findOrphanJournals(journals()).size(), 1);
}

// Takes one journal file through three lives: written and torn, recovered and resumed, then
// recovered onto a changed page and resumed again. After each resume the file must recover to the
// document that was being edited.
TEST_F(JournalTest, ResumeGoesOnInTheSameFile)
{
    const QString page = file(QStringLiteral("page.html"));
    writeFile(page, "a\nb\r\n");
    QString path;
    QByteArray expected;
    {
        EditorModel model;
        model.loadFromFile(page);
        // Declared after the model, so it is destroyed first, while the document it was given
        // still exists.
        EditJournal journal(journals(), model.document(), journalIdentity(model.document(), page));
        randomEdits(model, 7, 50);
        journal.flush();
        path = journal.filePath();
    }
    // A torn tail, as a crash mid-write leaves it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // The length is passed because the literal contains zero bytes, at the first of which a plain
    // string write would stop.
    f.write("\x20\0\0\0\0", 5);
    f.close();

    auto reopen = [&](EditorModel& model) {
        const RecoveryResult result = recoverJournal(path, model.document());
        EXPECT_TRUE(result.ok);
        EXPECT_FALSE(result.fileChanged);
        return result;
    };
    EditorModel model;
    EXPECT_EQ(reopen(model).droppedTailBytes, 5);
    {
        // Resuming comes after recovery into the same document, since new records continue from
        // the text the old ones produce.
        std::unique_ptr<EditJournal> resumed = EditJournal::resume(path, model.document());
        ASSERT_NE(resumed, nullptr);
        EXPECT_EQ(resumed->filePath(), path);
        randomEdits(model, 8, 50);
    }
    EditorModel again;
    // Had the 5 torn bytes stayed in the file, the records added by the resumed journal would sit
    // behind them and be lost.
    EXPECT_EQ(reopen(again).droppedTailBytes, 0);
    expectSameDocument(again.document(), model.document());

    // Restored onto a changed file, it starts again from the text it holds.
    writeFile(page, "changed");
    EditorModel changed;
    EXPECT_TRUE(recoverJournal(path, changed.document()).fileChanged);
    {
        std::unique_ptr<EditJournal> resumed = EditJournal::resume(path, changed.document());
        ASSERT_NE(resumed, nullptr);
        changed.document().insert(0, "more ");
    }
    TextDocument last;
    const RecoveryResult result = recoverJournal(path, last);
    // The page still differs from the original, yet nothing counts as changed: the resumed journal
    // now starts from its own copy of the text and no longer depends on the file.
    EXPECT_FALSE(result.fileChanged);
    EXPECT_FALSE(last.fileStamp().exists());
    expectSameDocument(last, changed.document());
}

} // namespace

// A replace-all's record holds the spots and the replacement, not the span
// from the first match to the last (a whole copy of a text matched
// throughout); its undo's holds what the spots held, and no more.
TEST_F(JournalTest, AReplaceAllIsRecordedByItsSpots)
{
    // Each row is 115 bytes and has two "<td>", so the text is 230,000 bytes with 4000 spots. The
    // limits below, 80,000 and 96,000 bytes, are well under what a copy of the text would take.
    QByteArray page;
    for (int i = 0; i < 2000; ++i)
        page += "<tr><td>" + kNihongo + "</td><td>" + QByteArray(80, '.') + "</td></tr>\r\n";
    EditorModel model;
    model.setText(page);
    EditJournal journal(journals(), model.document(), journalIdentity(model.document(), QString()));
    journal.flush();
    qint64 size = QFileInfo(journal.filePath()).size();
    // Returns the bytes added since the last call: std::exchange stores the new size and hands
    // back the old one. The flush makes sure the latest step is counted.
    auto growth = [&] {
        journal.flush();
        const qint64 now = QFileInfo(journal.filePath()).size();
        return now - std::exchange(size, now);
    };
    replaceEvery(model, "<td>", "<td class=\"x\">");
    EXPECT_LT(growth(), 4000 * 20);
    model.undo();
    // The undo is allowed 4 bytes more for each spot, the length of the "<td>" it has to put back.
    EXPECT_LT(growth(), 4000 * 24);
    model.redo();
    EXPECT_LT(growth(), 4000 * 20);

    TextDocument recovered;
    ASSERT_TRUE(recoverJournal(crashCopy(journal), recovered).ok);
    EXPECT_EQ(recovered.text(), model.text());
    journal.discard();
}

// A replace-all replayed onto a file that changed since: in one pass where
// its spots still fit the text, else spot by spot from the last, each clamped
// like any edit.
TEST_F(JournalTest, AReplaceAllIsReplayedOntoAChangedFileWhereItFits)
{
    // In the first case both spots fit, and "b" and "f" are replaced. In the second, spot 5 is
    // clamped to the end of "xyz" with nothing to remove, giving "xyzZZ", and then spot 1 replaces
    // "y", giving "xZZzZZ". Working from the last spot keeps the earlier positions valid.
    struct Case {
        const char* name;
        QByteArray now;
        QByteArray recovered;
    } cases[] = {
        {"same size, other bytes", "abcdefghij", "aZZcdeZZghij"},
        {"too short for the last spot", "xyz", "xZZzZZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = file(QStringLiteral("page.html"));
        writeFile(page, "0123456789");
        QString crashed;
        {
            EditorModel model;
            model.loadFromFile(page);
            EditJournal journal(journals(), model.document(), journalIdentity(model.document(), page));
            ASSERT_TRUE(model.replaceSpots({1, 5}, {1, 1}, "ZZ"));
            crashed = crashCopy(journal);
            journal.discard();
        }
        writeFile(page, c.now);
        TextDocument recovered;
        const RecoveryResult result = recoverJournal(crashed, recovered);
        EXPECT_TRUE(result.ok);
        EXPECT_TRUE(result.fileChanged);
        EXPECT_EQ(recovered.text(), c.recovered);
        EXPECT_TRUE(recovered.checkInvariants());
    }
}

namespace {

// The journal at `path` with its header's version set to `version`, its
// checksum made to fit.
void setJournalVersion(const QString& path, quint32 version)
{
    // The version is 4 bytes at offset 8, lowest byte first, so version 1 is written as 1, 0, 0,
    // 0. The body's length follows at 12 in 8 bytes, and the body starts at 20.
    QByteArray bytes = readAll(path);
    for (int i = 0; i < 4; ++i)
        bytes[8 + i] = char((version >> (8 * i)) & 0xff);
    quint64 bodyLength = 0;
    for (int i = 0; i < 8; ++i)
        bodyLength |= quint64(quint8(bytes[12 + i])) << (8 * i);
    // The checksum covers everything before it, the version included, and directly follows the
    // body: a body of 30 bytes ends at 50 and its checksum fills bytes 50 to 57.
    const qsizetype end = 20 + qsizetype(bodyLength);
    const quint64 sum = hashBytes(QByteArrayView(bytes).first(end));
    for (int i = 0; i < 8; ++i)
        bytes[end + i] = char((sum >> (8 * i)) & 0xff);
    writeFile(path, bytes);
}

// Reads the field setJournalVersion writes. The quint8 cast keeps a byte of 0x80 or more from
// being sign-extended where char is signed.
quint32 journalVersion(const QString& path)
{
    const QByteArray bytes = readAll(path);
    quint32 version = 0;
    for (int i = 0; i < 4; ++i)
        version |= quint32(quint8(bytes[8 + i])) << (8 * i);
    return version;
}

} // namespace

// Journals written before the replace-all record are read as they were, and
// rewritten in the current version before they take one; a newer version is
// refused, not misread.
TEST_F(JournalTest, OlderVersionsAreReadAndNewerRefused)
{
    QString path;
    QByteArray expected;
    {
        TextDocument doc;
        EditJournal journal(journals(), doc, journalIdentity(doc, QString()));
        doc.insert(0, "one two");
        journal.flush();
        path = journal.filePath();
        expected = doc.text();
    }
    const quint32 current = journalVersion(path);
    const QString older = file(QStringLiteral("older.journal"));
    QFile::copy(path, older);
    setJournalVersion(older, 1);
    EditorModel model;
    RecoveryResult result = recoverJournal(older, model.document());
    ASSERT_TRUE(result.ok) << result.problem.toStdString();
    EXPECT_EQ(model.text(), expected);
    {
        std::unique_ptr<EditJournal> resumed = EditJournal::resume(older, model.document());
        ASSERT_NE(resumed, nullptr);
        // The rewrite has to happen on resuming, before any edit is made, so that no replace-all
        // record ends up under version 1.
        EXPECT_EQ(journalVersion(older), current);
        replaceEvery(model, "o", "0");
    }
    TextDocument again;
    ASSERT_TRUE(recoverJournal(older, again).ok);
    EXPECT_EQ(again.text(), QByteArray("0ne tw0"));

    setJournalVersion(path, current + 1);
    TextDocument refused;
    result = recoverJournal(path, refused);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.damaged);
    // The checksum was made to fit the new version, so this message shows that the version itself
    // caused the refusal and not a failed checksum.
    EXPECT_EQ(result.problem, QStringLiteral("journal version %1 is not known").arg(current + 1));
}
