// Speed of find and replace-all on 100 MB pages in each native encoding, the
// same page in each: the Shift-JIS page of BenchText converted to EUC-JP and
// UTF-8, so the figures stand side by side.
//
// Targets, as for Shift-JIS: a forward find of a word near the end <= 0.15 s
// with plain options; a replace-all of 1,000,000 matches in 100 MB <= 1 s,
// also when the text is 20 lines of 5 MB.

#include "BenchText.h"
#include "common/TextEncoding.h"
#include "search/SearchBuffer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using namespace tw;

namespace {

Encoding encodingArg(const benchmark::State& state)
{
    return Encoding(state.range(0));
}

// Only the page of the encoding being measured is kept: three would take
// most of a small machine's memory.
struct Page {
    int encoding = -1;
    QByteArray text;
    qint64 wordAt = 0; // where "Tagwright" starts
};

// "Tagwright ｹﾝｻｸ の検索", as in the Shift-JIS find benchmark.
const QString kWordLine = QStringLiteral(u"<p>Tagwright \uFF79\uFF9D\uFF7B\uFF78 \u306E\u691C\u7D22</p>\r\n");

const Page& pageWithWord(Encoding encoding)
{
    static Page page;
    if (page.encoding == int(encoding))
        return page;
    page = {};
    page.text = bench::largeHtmlPage(encoding);
    const qsizetype at = page.text.lastIndexOf('\n', page.text.size() - 65536) + 1;
    page.text.insert(at, fromUnicode(encoding, kWordLine));
    page.wordAt = at + 3;
    page.encoding = int(encoding);
    return page;
}

void BM_SearchEncodingFindNearTheEnd(benchmark::State& state)
{
    const Encoding encoding = encodingArg(state);
    const Page& page = pageWithWord(encoding);
    const bool wide = state.range(1) == 1;
    // Wide: the half-width katakana and the blank of the text are matched by
    // full-width katakana without the blank.
    const QByteArray search = fromUnicode(
        encoding, wide ? QStringLiteral(u"tagwright\u30B1\u30F3\u30B5\u30AF") : QStringLiteral("tagwright"));
    const quint16 options = SearchForward | (wide ? SearchIgnoreWidth | SearchSkipBlanks | SearchSkipLineBreaks : 0);
    const qint64 kanaBytes = fromUnicode(encoding, QStringLiteral(u"\uFF79\uFF9D\uFF7B\uFF78")).size();
    const SearchPos expected{page.wordAt, wide ? 10 + kanaBytes : 9};
    SearchPos pos;
    for (auto _ : state) {
        pos = {};
        benchmark::DoNotOptimize(searchBuffer(page.text, pos, search, options, encoding));
    }
    if (pos != expected)
        state.SkipWithError("the word was not found where it is");
    state.counters["MB"] = double(page.text.size()) / 1e6;
    state.SetLabel(encodingName(encoding).toStdString()
                   + (wide ? ", NoMatchZenkaku + skip line breaks and blanks" : ", plain"));
}
BENCHMARK(BM_SearchEncodingFindNearTheEnd)
    ->ArgsProduct({{int(Encoding::ShiftJis), int(Encoding::EucJp), int(Encoding::Utf8)}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

constexpr int kRecords = 1000 * 1000;
constexpr int kRecordBytes = 100;
constexpr int kLongLines = 20;

// 1,000,000 table rows of 100 bytes, each holding "match" once, as the
// Shift-JIS replace benchmark has them; where the encoding's longer
// characters leave no room, the row drops its "表示".
QByteArray replaceText(Encoding encoding, bool longLines)
{
    const QByteArray japanese = bench::converted(bench::kJapanese, encoding);
    const QByteArray kana = bench::converted(bench::kKana, encoding);
    const QByteArray hyo = bench::converted(bench::kHyo, encoding);
    QByteArray text;
    text.reserve(qsizetype(kRecords) * kRecordBytes);
    for (int i = 0; i < kRecords; ++i) {
        const QByteArray start =
            "<tr><td class=\"c" + QByteArray::number(i % 10) + "\">" + japanese + "</td><td>" + kana;
        const QByteArray end = "</td><td>match</td></tr>";
        QByteArray row = start + " " + hyo + end;
        if (row.size() > kRecordBytes - 2 - 7)
            row = start + end;
        row += "<!--" + QByteArray(kRecordBytes - 2 - 7 - row.size(), '.') + "-->";
        const bool lineEnd = !longLines || (i + 1) % (kRecords / kLongLines) == 0;
        row += lineEnd ? "\r\n" : "  ";
        if (row.size() != kRecordBytes)
            qFatal("a row of %d bytes", int(row.size()));
        text += row;
    }
    return text;
}

void BM_SearchEncodingReplaceAllMillionMatches(benchmark::State& state)
{
    const Encoding encoding = encodingArg(state);
    const bool longLines = state.range(1) == 1;
    const QByteArray text = replaceText(encoding, longLines);
    ReplaceAllResult result;
    double seconds = 0;
    for (auto _ : state) {
        // Freeing the last result is not the replace's work.
        state.PauseTiming();
        result = {};
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        result = replaceAll(text, {0, 0}, "match", "found!", SearchForward, encoding);
        benchmark::DoNotOptimize(result.text.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    if (result.count != kRecords || result.text.size() != text.size() + kRecords)
        state.SkipWithError("not every match was replaced");
    state.counters["matches"] = double(result.count);
    state.counters["MB"] = double(text.size()) / 1e6;
    state.SetLabel(encodingName(encoding).toStdString() + (longLines ? ", 20 lines of 5 MB" : ", lines of 100 bytes")
                   + ", without case");
}
BENCHMARK(BM_SearchEncodingReplaceAllMillionMatches)
    ->ArgsProduct({{int(Encoding::ShiftJis), int(Encoding::EucJp), int(Encoding::Utf8)}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
