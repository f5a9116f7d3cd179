// The edit journal on the 100 MB page.
//
// Targets: one keystroke in the middle with the journal on <= 1 ms (the
// append is in memory; the argument 0 is the same without a journal); a
// replace-all of 1,000,000 matches with the journal on <= 1 s plus its
// record, which holds the matches' places and the replacement (counter
// journal_bytes; flush_s is the writer putting it on the disk; peak_bytes
// what the replace-all holds beyond the text at its peak); recovery of the page with 10,000
// journalled edits <= 1 s, also when its lines keep their own ends.

#include "BenchText.h"
#include "editor/EditJournal.h"
#include "editor/EditorModel.h"
#include "search/FindReplace.h"
#include "search/SearchBuffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <random>

using namespace tw;

namespace {

QString journalScratch()
{
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("tagwright-bench-journal-XXXXXX")));
    return dir.path();
}

void BM_TypeWithJournal(benchmark::State& state)
{
    const bool on = state.range(0) == 1;
    EditorModel m;
    m.setWordWrap(true);
    m.setWrapByte(80);
    const QString path = bench::largeHtmlFile();
    m.loadFromFile(path);
    std::unique_ptr<EditJournal> journal;
    if (on)
        journal = std::make_unique<EditJournal>(journalScratch(), m.document(), journalIdentity(m.document(), path));
    m.setCaretLineOffset({m.linesCount() / 2, 10});
    // As in the editor's own figure: typed and taken back, two edits a round.
    for (auto _ : state) {
        m.typeText("x");
        m.backspace();
    }
    if (journal) {
        journal->flush();
        state.counters["journal_bytes"] = double(QFileInfo(journal->filePath()).size());
        journal->discard();
    }
    state.SetLabel(on ? "journal on" : "journal off");
}
BENCHMARK(BM_TypeWithJournal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 1,000,000 rows of 100 bytes, "match" in each.
QByteArray replaceText()
{
    QByteArray text;
    constexpr int kRows = 1000000;
    text.reserve(qsizetype(kRows) * 100);
    for (int i = 0; i < kRows; ++i) {
        QByteArray row = "<tr><td>" + bench::kJapanese + "</td><td>match</td></tr>";
        row += QByteArray(98 - row.size(), '.') + "\r\n";
        text += row;
    }
    return text;
}

void BM_ReplaceAllWithJournal(benchmark::State& state)
{
    const bool on = state.range(0) == 1;
    EditorModel model;
    model.setText(replaceText());
    {
        // Once untimed, so that neither argument pays for the first touch
        // of the memory a replace takes.
        replaceAllInModel(model, {0, 0}, "match", "found!", SearchForward);
        model.undo();
    }
    double flushSeconds = 0;
    qint64 journalBytes = 0;
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<EditJournal> journal;
        qint64 before = 0;
        if (on) {
            journal.emplace(journalScratch(), model.document(), journalIdentity(model.document(), QString()));
            journal->flush(); // the unnamed text's snapshot is not the replace's
            before = QFileInfo(journal->filePath()).size();
        }
        const bench::PeakMemory memory;
        state.ResumeTiming();
        ReplaceAllResult result = replaceAllInModel(model, {0, 0}, "match", "found!", SearchForward);
        state.PauseTiming();
        peak = std::max(peak, memory.bytes());
        if (result.count != 1000000)
            state.SkipWithError("not every match was replaced");
        result = {};
        if (journal) {
            const auto t0 = std::chrono::steady_clock::now();
            journal->flush();
            flushSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            journalBytes = QFileInfo(journal->filePath()).size() - before;
            journal->discard();
        }
        model.undo();
        state.ResumeTiming();
    }
    state.counters["flush_s"] = flushSeconds / double(state.iterations());
    state.counters["journal_bytes"] = double(journalBytes);
    state.counters["text_bytes"] = double(model.document().length());
    state.counters["peak_bytes"] = double(peak); // beyond the text held before
    state.SetLabel(on ? "journal on" : "journal off");
}
BENCHMARK(BM_ReplaceAllWithJournal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The page with one LF line end among its CR LF ones: a document that keeps
// each line's own end, whose recovery also rebuilds that list.
QString mixedLargeFile()
{
    const QString path = QDir(journalScratch()).filePath(QStringLiteral("mixed.html"));
    if (!QFileInfo::exists(path)) {
        QFile in(bench::largeHtmlFile());
        QFile out(path);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            qFatal("cannot copy the page");
        out.write("<!-- LF -->\n");
        out.write(in.readAll());
    }
    return path;
}

void BM_RecoverWithTenThousandEdits(benchmark::State& state)
{
    const bool mixed = state.range(0) == 1;
    const QString path = mixed ? mixedLargeFile() : bench::largeHtmlFile();
    QString journalPath;
    {
        EditorModel m;
        m.loadFromFile(path);
        EditJournal journal(journalScratch(), m.document(), journalIdentity(m.document(), path));
        std::mt19937 rng(1);
        for (int i = 0; i < 10000; ++i) {
            const Pos at = Pos(rng() % quint64(m.document().length()));
            if (i % 3 == 2)
                m.document().remove(at, 4);
            else
                m.document().insert(at, i % 2 ? QByteArray("<b>") : bench::kJapanese);
        }
        journal.flush();
        journalPath = journal.filePath();
        state.counters["journal_bytes"] = double(QFileInfo(journalPath).size());
    }
    for (auto _ : state) {
        auto doc = std::make_unique<TextDocument>();
        const RecoveryResult result = recoverJournal(journalPath, *doc);
        state.PauseTiming();
        if (!result.ok || result.fileChanged || result.records != 10000)
            state.SkipWithError("the journal was not recovered whole");
        doc.reset(); // freeing the text is not recovery's work
        state.ResumeTiming();
    }
    deleteJournal(journalPath);
    state.SetLabel(mixed ? "mixed line ends" : "CR LF");
}
BENCHMARK(BM_RecoverWithTenThousandEdits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
