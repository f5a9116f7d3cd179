// Large tag tables and extension lists.
//
// Targets: start-up with a 100,000-row tag table at most 1 s to the shown
// main window (all windows created, as the program does); the options dialog
// with 100,000 preview extensions opens in time linear in the list (well
// under a second here).

#include "QuietUi.h"
#include "app/AppWindows.h"
#include "editor/Editor.h"
#include "options/OptionsDialog.h"
#include "tags/CsvFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace tw::bench {
namespace {

// A tag file of `rows` rows in random order, a name often repeated with a
// different case or marks, as a grown table has them.
QByteArray tagFile(int rows)
{
    std::mt19937 random(7);
    QByteArray file;
    file.reserve(qsizetype(rows) * 32);
    for (int i = 0; i < rows; ++i) {
        QByteArray name = "TAG" + QByteArray::number(int(random() % (rows / 2 + 1)));
        if (random() % 3 == 0)
            name = name.toLower();
        file += '"' + name + "\",\"<\",\">\",\"/" + name + "\"\r\n";
    }
    return file;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Sorts a freshly loaded table of state.range(0) rows with `SortFn`.
template <void (CsvFile::*SortFn)(const QList<int>&)>
void sortBenchmark(benchmark::State& state)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Html.Tag"), tagFile(int(state.range(0))));
    CsvFile table;
    for (auto _ : state) {
        state.PauseTiming();
        table.loadFromFile(dir.filePath("Html.Tag"));
        state.ResumeTiming();
        (table.*SortFn)({1});
    }
    state.counters["rows"] = double(table.rowCount());
}

void BM_TagTableSort(benchmark::State& state)
{
    sortBenchmark<&CsvFile::sort>(state);
}
BENCHMARK(BM_TagTableSort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The quadratic selection sort the order is defined by, for comparison.
void BM_TagTableSortBySelection(benchmark::State& state)
{
    sortBenchmark<&CsvFile::sortBySelection>(state);
}
BENCHMARK(BM_TagTableSortBySelection)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// From nothing to the main window shown and painted, with every window made,
// the tag file found in the working folder as at a real start.
void BM_StartUpWith100kTagRows(benchmark::State& state)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Html.Tag"), tagFile(100000));
    writeFile(dir.filePath("bench.ext"), ".htm\r\n.html\r\n.txt\r\n"); // as a real start finds it
    const QString savedCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QuietUi ui;
    int rows = 0;
    for (auto _ : state) {
        AppContext context;
        context.ui = &ui;
        context.iniFileName = dir.filePath("bench.ini");
        context.searchStoreFileName = dir.filePath("search.ini");
        auto windows = std::make_unique<AppWindows>(context);
        windows->mainWindow->show();
        windows->mainWindow->editor()->viewport()->repaint();
        QApplication::processEvents();
        rows = windows->mainWindow->tagTable().rowCount();
        state.PauseTiming();
        windows.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    QDir::setCurrent(savedCwd);
    state.counters["rows"] = rows;
}
BENCHMARK(BM_StartUpWith100kTagRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening the options dialog fills its extension list from the file.
void BM_OptionsDialogOpenWithExtensions(benchmark::State& state)
{
    QTemporaryDir dir;
    QuietUi ui;
    AppContext context;
    context.ui = &ui;
    context.iniFileName = dir.filePath("bench.ini");
    context.searchStoreFileName = dir.filePath("search.ini");
    MainWindow form(context);
    QByteArray list;
    std::mt19937 random(3);
    for (int i = 0; i < state.range(0); ++i)
        list += ".e" + QByteArray::number(int(random())) + "\r\n";
    writeFile(form.extensionFileName(), list);
    OptionsDialog dialog(form.optionsContext());
    for (auto _ : state) {
        dialog.loadValues();
        dialog.show();
        QApplication::processEvents();
        dialog.hide();
    }
    state.counters["entries"] = double(state.range(0));
}
BENCHMARK(BM_OptionsDialogOpenWithExtensions)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace tw::bench
