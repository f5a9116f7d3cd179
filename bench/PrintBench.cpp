// The page layout of a long text at printer resolution, in each encoding a
// document is held in, and painting one preview page of many.

#include "QuietUi.h"
#include "app/MainWindow.h"
#include "editor/Editor.h"
#include "print/PageSurface.h"
#include "print/PrintPreview.h"
#include "print/Printer.h"

#include <QFile>
#include <QImage>
#include <QPicture>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace tw::bench {
namespace {

class BenchPrinter : public Printer {
public:
    // A QPicture records paint commands instead of rasterising them. Each job gets this same
    // object, which lives as long as the printer.
    QPicture sink;
    bool installed() const override { return true; }
    int dpiX() const override { return 600; }
    int dpiY() const override { return 600; }
    QSize paperSize() const override { return {4961, 7016}; }
    QRect pageRect() const override { return {118, 118, 4724, 6780}; }
    QPaintDevice* beginJob(const QString&) override { return &sink; }
    bool newSheet() override { return true; }
};

// Adds a printer to the silent answers of QuietUi; the printer is a member, so the pointer handed
// out is valid while this object lives.
class BenchUi : public QuietUi {
public:
    BenchPrinter device;
    Printer* printer() override { return &device; }
};

// Member order matters: form is destroyed first, while the ui it was given a pointer to and the
// folder of its ini files still exist.
struct Window {
    QTemporaryDir dir;
    BenchUi ui;
    std::unique_ptr<MainWindow> form;

    explicit Window(int lines, Encoding encoding = Encoding::ShiftJis)
    {
        AppContext context;
        context.ui = &ui;
        context.iniFileName = dir.filePath("bench.ini");
        context.searchStoreFileName = dir.filePath("search.ini");
        form = std::make_unique<MainWindow>(context);
        // Japanese and ASCII, some lines long enough to be cut; the same
        // characters, and so the same rows, in every encoding.
        const QByteArray japanese = fromUnicode(encoding, QStringLiteral("日本語"));
        QByteArrayList text;
        for (int i = 0; i < lines; ++i) {
            // The bytes are built in the target encoding here, so setText below needs text that
            // matches the encoding set just before it.
            QByteArray line = "<p>" + japanese + " line " + QByteArray::number(i);
            if (i % 7 == 0)
                line += QByteArray(150, 'x');
            text.append(line);
        }
        form->editor()->setEncoding(encoding);
        form->editor()->lines().setText(text.join("\r\n"));
    }
};

// Resident memory of this process, bytes.
double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm counts resident pages, taken as 4096 bytes each: 25000 pages give
    // 102.4 MB. An unreadable file gives 0.
    return fields.size() > 1 ? fields[1].toDouble() * 4096 : 0;
}

void BM_MakePagesIn100kLines600dpi(benchmark::State& state, Encoding encoding)
{
    Window w(100000, encoding);
    const double textBytes = double(w.form->editor()->model().document().length());
    // Measured once the window holds its text, so the growth reported is that of the layout and
    // not of the document.
    const double before = residentBytes();
    double grown = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.form->layOutPrintPages());
        // The pages of the last pass replace those of the one before.
        grown = residentBytes() - before;
    }
    state.counters["pages"] = w.form->createPrintParts()->surface().pageCount();
    state.counters["text_MB"] = textBytes / 1e6;
    state.counters["rss_growth_MB"] = grown / 1e6;
}
// Gives the Shift-JIS run a name without an encoding suffix; the other encodings are registered
// through BENCHMARK_CAPTURE.
void BM_MakePages100kLines600dpi(benchmark::State& state)
{
    BM_MakePagesIn100kLines600dpi(state, Encoding::ShiftJis);
}
BENCHMARK(BM_MakePages100kLines600dpi)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_MakePagesIn100kLines600dpi, EucJp, Encoding::EucJp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_MakePagesIn100kLines600dpi, Utf8, Encoding::Utf8)->Unit(benchmark::kMillisecond)->Iterations(3);

// The print command counts the pages before its dialog shows.
void BM_PageEstimateIn100kLines600dpi(benchmark::State& state, Encoding encoding)
{
    // No pages are laid out beforehand, so the estimate starts from the bare text.
    Window w(100000, encoding);
    int pages = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(pages = w.form->printPageEstimate());
    state.counters["pages"] = pages;
}
void BM_PageEstimate100kLines600dpi(benchmark::State& state)
{
    BM_PageEstimateIn100kLines600dpi(state, Encoding::ShiftJis);
}
BENCHMARK(BM_PageEstimate100kLines600dpi)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageEstimateIn100kLines600dpi, EucJp, Encoding::EucJp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageEstimateIn100kLines600dpi, Utf8, Encoding::Utf8)->Unit(benchmark::kMillisecond);

void BM_PaintOnePreviewPage(benchmark::State& state)
{
    Window w(int(state.range(0)));
    // The layout must come first, as the page count below depends on it; it stays outside the
    // timed loop.
    w.form->layOutPrintPages();
    PageSurface& surface = w.form->createPrintParts()->surface();
    surface.setZoomScale(100);
    surface.setPageNumber(surface.pageCount() / 2);
    QImage image(surface.size(), QImage::Format_RGB32);
    for (auto _ : state)
        surface.render(&image);
    state.counters["pages"] = surface.pageCount();
}
// A short and a long text, to show whether painting one page costs more when the document has
// many.
BENCHMARK(BM_PaintOnePreviewPage)->Arg(40)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tw::bench
