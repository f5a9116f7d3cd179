// Speed of find and replace-all on 100 MB Shift-JIS texts.
//
// Targets: a forward find of a word near the end <= 0.15 s with plain options
// and <= 0.5 s with NoMatchZenkaku and the skip options; a replace-all of
// 1,000,000 matches in 100 MB <= 1 s, also when the text is 20 lines of 5 MB.
// sed doing the same replace on the same bytes is timed beside it: counter
// sed_s, and ours_over_sed for the ratio.

#include "BenchText.h"
#include "editor/EditorModel.h"
#include "search/FindReplace.h"
#include "search/SearchBuffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

using namespace tw;
using tw::bench::kHyo;
using tw::bench::kJapanese;
using tw::bench::kKana;

namespace {

// The line the find benchmarks look for: "Tagwright ｹﾝｻｸ の検索".
const QByteArray kWordLine("<p>Tagwright \xb9\xdd\xbb\xb8 \x82\xcc\x8c\x9f\x8d\xf5</p>\r\n");

struct Page {
    QByteArray text;
    qint64 wordAt = 0; // where "Tagwright" starts
};

// The page with the word line inserted about 64 KB before its end.
const Page& pageWithWord()
{
    static const Page page = [] {
        QFile f(bench::largeHtmlFile());
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(f.fileName()));
        Page p;
        p.text = f.readAll();
        const qsizetype at = p.text.lastIndexOf('\n', p.text.size() - 65536) + 1;
        p.text.insert(at, kWordLine);
        p.wordAt = at + 3;
        return p;
    }();
    return page;
}

void BM_SearchFindNearTheEnd(benchmark::State& state)
{
    const Page& page = pageWithWord();
    const bool wide = state.range(0) == 1;
    // Wide: the half-width katakana and the blank of the text are matched by
    // full-width katakana without the blank.
    const QByteArray search = wide ? QByteArray("tagwright\x83\x50\x83\x93\x83\x54\x83\x4e") : QByteArray("tagwright");
    const quint16 options = SearchForward | (wide ? SearchIgnoreWidth | SearchSkipBlanks | SearchSkipLineBreaks : 0);
    const SearchPos expected{page.wordAt, wide ? 14 : 9};
    SearchPos pos;
    for (auto _ : state) {
        pos = {};
        benchmark::DoNotOptimize(searchBuffer(page.text, pos, search, options));
    }
    if (pos != expected)
        state.SkipWithError("the word was not found where it is");
    state.counters["MB"] = double(page.text.size()) / 1e6;
    state.counters["match_at_MB"] = double(pos.start) / 1e6;
    state.SetLabel(wide ? "NoMatchZenkaku + skip line breaks and blanks" : "plain");
}
BENCHMARK(BM_SearchFindNearTheEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

constexpr int kRecords = 1000 * 1000;
constexpr int kRecordBytes = 100;
constexpr int kLongLines = 20;

// 1,000,000 table rows of 100 bytes, each holding "match" once: in lines of
// one row, or in 20 lines of 5 MB (a row then ends in two blanks instead of
// CR LF, except every 50,000th).
const QByteArray& replaceText(bool longLines)
{
    static QByteArray texts[2];
    QByteArray& text = texts[longLines];
    if (text.isEmpty()) {
        text.reserve(qsizetype(kRecords) * kRecordBytes);
        for (int i = 0; i < kRecords; ++i) {
            QByteArray row = "<tr><td class=\"c" + QByteArray::number(i % 10) + "\">" + kJapanese + "</td><td>" + kKana
                + " " + kHyo + "</td><td>match</td></tr>";
            row += "<!--" + QByteArray(kRecordBytes - 2 - 7 - row.size(), '.') + "-->";
            const bool lineEnd = !longLines || (i + 1) % (kRecords / kLongLines) == 0;
            row += lineEnd ? "\r\n" : "  ";
            if (row.size() != kRecordBytes)
                qFatal("a row of %d bytes", int(row.size()));
            text += row;
        }
    }
    return text;
}

QString replaceFile(bool longLines)
{
    const QString path = QDir::temp().filePath(longLines ? QStringLiteral("tagwright-bench-replace-20-lines.html")
                                                         : QStringLiteral("tagwright-bench-replace.html"));
    const QByteArray& text = replaceText(longLines);
    QFile f(path);
    if (QFileInfo(path).size() != text.size() || !f.open(QIODevice::ReadOnly) || f.readAll() != text) {
        f.close();
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

// With case: sed's plain s///g, the floor. Without: its I flag.
std::string sedScript(bool matchCase)
{
    return matchCase ? "s/match/found!/g" : "s/match/found!/gI";
}

// The faster of two runs of sed over the file, output thrown away.
double sedSeconds(const QString& path, bool matchCase)
{
    const std::string cmd = "LC_ALL=C sed '" + sedScript(matchCase) + "' '" + path.toStdString() + "' > /dev/null";
    double best = 1e9;
    for (int i = 0; i < 2; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0)
            return 0;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Whether sed's output equals ours, byte for byte.
bool sameAsSed(const QString& path, bool matchCase, const QByteArray& ours)
{
    const QString out = path + QStringLiteral(".sed");
    const std::string cmd =
        "LC_ALL=C sed '" + sedScript(matchCase) + "' '" + path.toStdString() + "' > '" + out.toStdString() + "'";
    if (std::system(cmd.c_str()) != 0)
        return false;
    QFile f(out);
    const bool same = f.open(QIODevice::ReadOnly) && f.readAll() == ours;
    f.remove();
    return same;
}

void BM_SearchReplaceAllMillionMatches(benchmark::State& state)
{
    const bool longLines = state.range(0) == 1;
    const bool matchCase = state.range(1) == 1;
    const QByteArray& text = replaceText(longLines);
    const QString path = replaceFile(longLines);
    const double sed = sedSeconds(path, matchCase);
    const quint16 options = SearchForward | (matchCase ? SearchMatchCase : 0);

    // The search as the editor runs it: the edits only, the new text made
    // in place afterwards (BM_EditorReplaceAllMillionMatches).
    ReplaceAllResult result;
    double seconds = 0;
    qint64 peak = 0;
    for (auto _ : state) {
        // Freeing the last result is not the replace's work.
        state.PauseTiming();
        result = {};
        const bench::PeakMemory memory;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        result = replaceAll(text, {0, 0}, "match", "found!", options, Encoding::ShiftJis, ReplaceAllText::Skip);
        benchmark::DoNotOptimize(&result.edits);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        peak = std::max(peak, memory.bytes());
    }
    if (result.count != kRecords)
        state.SkipWithError("not every match was replaced");
    result = {};
    // What the editor makes of those edits, byte for byte against sed.
    QByteArray ours;
    {
        EditorModel model;
        model.setText(text);
        replaceAllInModel(model, {0, 0}, "match", "found!", options);
        ours = model.text();
    }
    state.counters["matches"] = double(kRecords);
    state.counters["MB"] = double(text.size()) / 1e6;
    state.counters["sed_s"] = sed;
    state.counters["ours_over_sed"] = sed > 0 ? seconds / double(state.iterations()) / sed : 0;
    state.counters["same_as_sed"] = sameAsSed(path, matchCase, ours) ? 1 : 0;
    state.counters["peak_bytes"] = double(peak);
    state.SetLabel(std::string(longLines ? "20 lines of 5 MB" : "lines of 100 bytes")
                   + (matchCase ? ", with case (sed s///g)" : ", without case (sed s///gI)"));
}
BENCHMARK(BM_SearchReplaceAllMillionMatches)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The whole command in the editor: the replace-all on the document's bytes,
// made in place, and its one undo step, with the rows kept up to date.
void BM_EditorReplaceAllMillionMatches(benchmark::State& state)
{
    const bool longLines = state.range(0) == 1;
    EditorModel model;
    model.setWordWrap(true);
    model.setWrapByte(80);
    model.setText(replaceText(longLines));
    const Pos before = model.document().length();
    qint64 peak = 0;
    double undoSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bench::PeakMemory memory;
        state.ResumeTiming();
        const ReplaceAllResult result = replaceAllInModel(model, {0, 0}, "match", "found!", SearchForward);
        state.PauseTiming();
        peak = std::max(peak, memory.bytes());
        if (result.count != kRecords || model.document().length() != before + kRecords)
            state.SkipWithError("not every match was replaced");
        const auto t0 = std::chrono::steady_clock::now();
        model.undo(); // the next round starts from the same text
        undoSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (model.document().length() != before)
            state.SkipWithError("undo did not restore the text");
        state.ResumeTiming();
    }
    state.counters["undo_s"] = undoSeconds / double(state.iterations());
    state.counters["peak_bytes"] = double(peak);
    state.SetLabel(longLines ? "20 lines of 5 MB" : "lines of 100 bytes");
}
BENCHMARK(BM_EditorReplaceAllMillionMatches)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
