// Speed and memory of the editor on a 100 MB, 1.5 million line page.
//
// Targets: load with word wrap <= 0.4 s and <= 1.3 x the file in peak memory;
// one keystroke, a Lines put, row/column mapping and scrolling to the end
// <= 1 ms each; the whole text as one string <= 0.1 s; painting proportional
// to the visible rows. Loading, a keystroke and the mapping are measured on
// the same page in Shift-JIS, EUC-JP and UTF-8 (the benchmark's argument),
// and hold the same targets in each.

#include "BenchText.h"
#include "QuietUi.h"
#include "editor/EditJournal.h"
#include "editor/Editor.h"
#include "editor/EditorModel.h"
#include "search/FindReplace.h"
#include "search/SearchDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace tw;

namespace {

long long statusField(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string word;
    while (in >> word) {
        if (word == key) {
            long long kb = 0;
            in >> kb;
            return kb * 1024;
        }
    }
    return 0;
}

// Sets the process's peak memory back to what it holds now (Linux 4.0 on),
// so that each load's own peak can be read; false where that is refused.
bool resetPeakMemory()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

void eachEncoding(benchmark::internal::Benchmark* b)
{
    for (Encoding e : {Encoding::ShiftJis, Encoding::EucJp, Encoding::Utf8})
        b->Arg(int(e));
}

Encoding encodingArg(const benchmark::State& state)
{
    return Encoding(state.range(0));
}

// The page loaded with word wrap; one encoding's at a time, as a user has it.
EditorModel& loadedModel(Encoding encoding = Encoding::ShiftJis)
{
    static std::unique_ptr<EditorModel> model;
    static Encoding loaded = Encoding::ShiftJis;
    if (!model || loaded != encoding) {
        model.reset(); // two at once would double the memory for nothing
        model = std::make_unique<EditorModel>();
        model->setWordWrap(true);
        model->setWrapByte(80);
        model->setVisibleRows(40);
        model->loadFromFile(bench::largeHtmlFile(encoding));
        loaded = encoding;
    }
    return *model;
}

void loadWithWordWrap(benchmark::State& state, const QString& path)
{
    const Encoding encoding = encodingArg(state);
    qint64 size = QFileInfo(path).size();
    // Without a reset only a load that sets a new peak for the process can
    // be measured: the first of them.
    const bool eachPeak = resetPeakMemory();
    long long peakBefore = statusField("VmHWM:");
    double ratio = 0;
    bool measured = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Memory the last load freed but the allocator kept would be counted
        // as there before this load, hiding what the load needs afresh.
        malloc_trim(0);
        if (eachPeak)
            resetPeakMemory();
        long long before = statusField("VmRSS:");
        state.ResumeTiming();
        EditorModel m;
        m.setWordWrap(true);
        m.setWrapByte(80);
        m.loadFromFile(path);
        benchmark::DoNotOptimize(m.rows().rowCount());
        state.PauseTiming();
        long long peak = statusField("VmHWM:");
        if (eachPeak || (!measured && peak > peakBefore))
            ratio = std::max(ratio, double(peak - before) / double(size));
        measured = true;
        if (m.encoding() != encoding)
            state.SkipWithError("the page was not read in its own encoding");
        state.counters["lines"] = m.linesCount();
        state.counters["rows"] = m.rows().rowCount();
        m.clear();
        state.ResumeTiming();
    }
    // The worst of the loads.
    state.counters["peak_over_file"] = ratio;
    state.counters["MB"] = double(size) / 1e6;
    state.SetLabel(encodingName(encoding).toStdString());
}
void BM_LoadWithWordWrap(benchmark::State& state)
{
    loadWithWordWrap(state, bench::largeHtmlFile(encodingArg(state)));
}
BENCHMARK(BM_LoadWithWordWrap)->Apply(eachEncoding)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same page with LF line ends, which the document holds as CR LF.
void BM_LoadLfPageWithWordWrap(benchmark::State& state)
{
    loadWithWordWrap(state, bench::largeHtmlFileLf(encodingArg(state)));
}
BENCHMARK(BM_LoadLfPageWithWordWrap)->Apply(eachEncoding)->Unit(benchmark::kMillisecond)->Iterations(3);

// Laying the whole page out again, as a load or a new wrap width does.
void BM_RewrapWholePage(benchmark::State& state)
{
    EditorModel& m = loadedModel(encodingArg(state));
    int width = 80;
    for (auto _ : state) {
        width = width == 80 ? 81 : 80;
        m.setWrapByte(width);
        benchmark::DoNotOptimize(m.rows().rowCount());
    }
    m.setWrapByte(80);
    state.SetLabel(encodingName(encodingArg(state)).toStdString());
}
BENCHMARK(BM_RewrapWholePage)->Apply(eachEncoding)->Unit(benchmark::kMillisecond);

// Saving the LF page (each held CR LF written back as LF), beside the floor:
// the same bytes written and synced by a plain write() and fsync().
void BM_SaveLfPage(benchmark::State& state)
{
    const QString source = bench::largeHtmlFileLf(encodingArg(state));
    TextDocument doc;
    doc.loadFromFile(source);
    const QString target = QDir::temp().filePath(QStringLiteral("tagwright-bench-save.html"));
    for (auto _ : state)
        doc.saveToFile(target);
    if (QFileInfo(target).size() != QFileInfo(source).size())
        state.SkipWithError("the saved page differs in size from the file");
    QFile::remove(target);
    state.SetLabel(encodingName(encodingArg(state)).toStdString());
}
BENCHMARK(BM_SaveLfPage)->Apply(eachEncoding)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteAndFsyncFloor(benchmark::State& state)
{
    const QByteArray bytes = bench::largeHtmlPage(Encoding::ShiftJis);
    const QByteArray target = QFile::encodeName(QDir::temp().filePath(QStringLiteral("tagwright-bench-floor.html")));
    for (auto _ : state) {
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (qsizetype at = 0; fd >= 0 && at < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
            if (n <= 0)
                break;
            at += n;
        }
        if (fd < 0 || ::fsync(fd) != 0)
            state.SkipWithError("cannot write the floor's file");
        ::close(fd);
    }
    ::unlink(target.constData());
}
BENCHMARK(BM_WriteAndFsyncFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TypeOneCharacterInTheMiddle(benchmark::State& state)
{
    const Encoding encoding = encodingArg(state);
    EditorModel& m = loadedModel(encoding);
    m.setCaretLineOffset({m.linesCount() / 2, 10});
    // Typed and taken back each time, so the line keeps its length: the
    // figure is for two edits, an upper bound for one keystroke.
    for (auto _ : state) {
        m.typeText("x");
        m.backspace();
    }
    while (m.canUndo())
        m.undo();
    state.SetLabel(encodingName(encoding).toStdString());
}
BENCHMARK(BM_TypeOneCharacterInTheMiddle)->Apply(eachEncoding)->Unit(benchmark::kMicrosecond);

void BM_PutLineInTheMiddle(benchmark::State& state)
{
    EditorModel& m = loadedModel();
    LineIndex line = m.linesCount() / 2 + 1;
    QByteArray text = m.line(line);
    QByteArray tagged = "<B>" + text + "</B>";
    bool flip = false;
    for (auto _ : state) {
        m.putLine(line, flip ? text : tagged);
        flip = !flip;
    }
}
BENCHMARK(BM_PutLineInTheMiddle)->Unit(benchmark::kMicrosecond);

// A click on a row's fifth cell puts the caret there, and the status bar
// then shows its row and column, in cells (bytes in Shift-JIS).
void BM_RowColToLineOffsetAndBack(benchmark::State& state)
{
    const Encoding encoding = encodingArg(state);
    EditorModel& m = loadedModel(encoding);
    std::mt19937 rng(3);
    RowIndex rows = m.rows().rowCount();
    for (auto _ : state) {
        RowIndex r = static_cast<RowIndex>(rng() % rows);
        m.moveToCell(r, 5, false);
        benchmark::DoNotOptimize(m.row());
        benchmark::DoNotOptimize(m.col());
    }
    state.SetLabel(encodingName(encoding).toStdString());
}
BENCHMARK(BM_RowColToLineOffsetAndBack)->Apply(eachEncoding)->Unit(benchmark::kMicrosecond);

void BM_ScrollToTheEnd(benchmark::State& state)
{
    EditorModel& m = loadedModel();
    for (auto _ : state) {
        m.moveDocStart(false);
        m.ensureCaretVisible();
        m.moveDocEnd(false);
        m.ensureCaretVisible();
        // What a paint then asks for: the start of every visible row.
        for (RowIndex r = m.topRow(); r < m.topRow() + m.visibleRows(); ++r)
            benchmark::DoNotOptimize(m.rows().rowStartOffset(r));
    }
}
BENCHMARK(BM_ScrollToTheEnd)->Unit(benchmark::kMicrosecond);

void BM_WholeTextAsOneString(benchmark::State& state)
{
    EditorModel& m = loadedModel();
    for (auto _ : state) {
        QByteArray text = m.text();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["MB"] = double(m.document().length()) / 1e6;
}
BENCHMARK(BM_WholeTextAsOneString)->Unit(benchmark::kMillisecond)->Iterations(5);

// A 200 MB text of one line, wrapped: loading, jumping to the end and typing
// there must stay bounded (no hang), though each edit re-wraps the line.
void BM_HugeSingleLine(benchmark::State& state)
{
    static QString path = [] {
        QString p = QDir::temp().filePath(QStringLiteral("tagwright-bench-one-line.txt"));
        const qint64 target = qint64(200) * 1000 * 1000;
        if (QFileInfo(p).size() != target) {
            QFile f(p);
            if (!f.open(QIODevice::WriteOnly))
                qFatal("cannot write %s", qPrintable(p));
            QByteArray chunk;
            while (chunk.size() < 1000 * 1000)
                chunk += "<td>\x93\xfa\x96\x7b\x8c\xea</td>";
            chunk.truncate(1000 * 1000);
            for (int i = 0; i < 200; ++i)
                f.write(chunk);
        }
        return p;
    }();
    EditorModel m;
    m.setWordWrap(true);
    m.setWrapByte(80);
    m.setVisibleRows(40);
    for (auto _ : state) {
        m.loadFromFile(path);
        m.moveDocEnd(false);
        m.ensureCaretVisible();
        for (RowIndex r = m.topRow(); r < m.topRow() + m.visibleRows(); ++r)
            benchmark::DoNotOptimize(m.rows().rowStartOffset(r));
        m.typeText("x");
        m.setSelStart(m.document().length() / 2);
        m.typeText("y");
    }
    state.counters["rows"] = m.rows().rowCount();
}
BENCHMARK(BM_HugeSingleLine)->Unit(benchmark::kMillisecond)->Iterations(1);

// Painting one screen at the top and at the end of the big text, and of a
// ten-line text: the times should match, since only visible rows are drawn.
void BM_PaintOneScreen(benchmark::State& state)
{
    static Editor* big = [] {
        auto* e = new Editor;
        e->resize(800, 640);
        e->setWordWrap(true);
        e->lines().loadFromFile(bench::largeHtmlFile());
        e->setReserveWordList({"TD", "TR", "P", "A", "HREF", "BR", "CLASS"});
        e->setRetMark(true);
        e->setEofMark(true);
        return e;
    }();
    static Editor* small = [] {
        auto* e = new Editor;
        e->resize(800, 640);
        e->setWordWrap(true);
        QByteArray text;
        for (int i = 0; i < 10; ++i)
            text += "<tr><td class=\"c1\">\x93\xfa\x96\x7b\x8c\xea</td>\r\n";
        e->lines().setText(text);
        e->setReserveWordList({"TD", "TR"});
        return e;
    }();
    Editor* e = state.range(0) == 2 ? small : big;
    if (state.range(0) == 1)
        e->setTopRow(e->model().rows().rowCount());
    else
        e->setTopRow(0);
    QImage image(e->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        e->viewport()->render(&image);
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) == 0 ? "top of 100 MB" : state.range(0) == 1 ? "end of 100 MB" : "10 lines");
}
BENCHMARK(BM_PaintOneScreen)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The replace-all as the user runs it on the page: "すべて置換(&A)" in the
// replace dialog for <td> by <td class="x"> (412,083 matches; vim in code
// page 932 takes 1.38 s and 298 MB for the same job on this page) until the
// window is painted, with the journal on (first argument 1) or off, with
// word wrap (second argument 1) or without. Target: well
// under a quarter of vim's time, with the journal on, and at most 2.5 times
// the file in all (peak_bytes is what the command holds beyond the text).
void BM_ReplaceAllFromTheDialog(benchmark::State& state)
{
    const bool journalOn = state.range(0) == 1;
    const QString path = bench::largeHtmlFile();
    QTemporaryDir dir;
    Editor editor;
    editor.resize(800, 640);
    editor.setWordWrap(state.range(1) == 1);
    editor.lines().loadFromFile(path);
    const Pos before = editor.model().document().length();
    bench::QuietUi ui;
    FindReplace commands(editor, ui, nullptr, dir.filePath(QStringLiteral("search.ini")));
    commands.setDialogDriver([](QDialog& d) {
        QTimer::singleShot(0, &d, [&d] {
            auto& dialog = static_cast<ReplaceDialog&>(d);
            dialog.searchTextBox->setCurrentText(QStringLiteral("<td>"));
            dialog.replaceTextBox->setCurrentText(QStringLiteral("<td class=\"x\">"));
            dialog.chkReplaceConfirm->setChecked(false);
            dialog.rbForward->setChecked(true);
            dialog.btnAll->click();
        });
    });
    QImage image(editor.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    qint64 peak = 0;
    qint64 journalBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<EditJournal> journal;
        if (journalOn) {
            journal.emplace(dir.filePath(QStringLiteral("journals")), editor.model().document(),
                            journalIdentity(editor.model().document(), path));
        }
        editor.setSelStart(0);
        const bench::PeakMemory memory;
        state.ResumeTiming();
        commands.replace();
        editor.viewport()->render(&image);
        state.PauseTiming();
        peak = std::max(peak, memory.bytes());
        if (editor.model().document().length() != before + 412083 * 10)
            state.SkipWithError("not every <td> was replaced");
        if (journal) {
            journal->flush();
            journalBytes = QFileInfo(journal->filePath()).size();
            journal->discard();
        }
        editor.model().undo();
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = double(QFileInfo(path).size());
    state.counters["peak_bytes"] = double(peak);
    state.counters["journal_bytes"] = double(journalBytes);
    state.SetLabel(std::string(journalOn ? "journal on" : "journal off")
                   + (state.range(1) == 1 ? ", word wrap" : ", no word wrap"));
}
BENCHMARK(BM_ReplaceAllFromTheDialog)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
