// Loads a CSV file (with or without a schema file beside it), reads every
// cell, edits and sorts the table, saves it and loads the result again. Every
// failure must be a tw::Error; anything else escapes and ends the run.
//
// Input: two bytes of settings (the flag bits; bits 10-11 pick the date
// separator, bits 12-13 the separator and bit 14 the quote character), two
// bytes giving the length of the CSV part, the CSV bytes, then the schema
// file's body. The schema gets its section header for free; an empty body
// means no schema file at all.

#include "tags/CsvFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace tw;

namespace {

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "csv_fuzz: %s\n", what);
    abort();
}

const QString& scratchDir()
{
    // Never destroyed, so the clean-up at exit can still read it.
    static const QString* const dir = [] {
        auto* d = new QString(QDir::temp().filePath(QStringLiteral("tagwright-csvfuzz-%1").arg(getpid())));
        QDir().mkpath(*d);
        std::atexit([] { std::filesystem::remove_all(dir->toStdString()); });
        return d;
    }();
    return *dir;
}

QString scratch(const char* name)
{
    return scratchDir() + QLatin1Char('/') + QLatin1String(name);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        fail("cannot write a scratch file");
}

// Work the table does by design grows with its cells and, for fixed-width
// files, with the widths; the checks stay within what one run can afford.
constexpr qint64 kMaxCheckedCells = 200'000;
constexpr qint64 kMaxSavedBytes = 8 << 20;
constexpr int kMaxSortedRows = 300;

void configure(CsvFile& t, unsigned settings)
{
    t.flags = CsvFlags::fromInt(settings & 0x3FF);
    t.dateSeparator = "./-:"[(settings >> 10) & 3];
    t.setSeparator(QByteArray(1, ",;\t|"[(settings >> 12) & 3]));
    if (settings & (1 << 14)) {
        t.setDelimiter("'");
        t.removedChars = "'";
    }
}

void checkLoaded(CsvFile& t)
{
    const int rows = t.rowCount(), cols = t.colCount();
    if (t.mode() != (t.flags.testFlag(CsvKeepRaw) ? CsvFile::Mode::Raw : CsvFile::Mode::Typed))
        fail("wrong mode after loading");
    if (t.mode() == CsvFile::Mode::Typed && cols > 0 && rows != t.rawLines().size())
        fail("typed rows differ from the lines read");
    if (qint64(rows) * cols > kMaxCheckedCells)
        return;

    // Reading a cell inside the table never fails; setting a cell to its
    // own text changes nothing.
    QList<QByteArray> first;
    try {
        for (int c = 0; c < cols && rows > 0; ++c) {
            const QList<QByteArray> column = t.column(c);
            if (column.size() != rows)
                fail("Column has the wrong length");
            for (int r = 0; r < rows; ++r) {
                if (t.cell(c, r) != column[r])
                    fail("Cell differs from Column");
            }
            first.append(column[0]);
            t.setCell(c, 0, column[0]);
            if (t.cell(c, 0) != column[0])
                fail("setting a cell to its own text changed it");
        }
    } catch (const Error& e) {
        fprintf(stderr, "%s\n", e.what());
        fail("reading or re-setting a cell inside the table threw");
    }

    // A typed row's texts convert back to the same texts.
    if (t.mode() == CsvFile::Mode::Typed && rows > 0 && cols > 0) {
        int added = -1;
        try {
            added = t.addRow(first);
        } catch (const Error& e) {
            fprintf(stderr, "%s\n", e.what());
            fail("a row of cell texts does not convert back");
        }
        for (int c = 0; c < cols; ++c) {
            if (t.cell(c, added) != first[c])
                fail("a cell text does not survive conversion");
        }
        t.deleteRow(added);
        if (t.rowCount() != rows)
            fail("AddRow and DeleteRow do not cancel");
    }

    if (rows <= kMaxSortedRows && cols > 0) {
        try {
            t.sort({1});
            t.sort({-cols, 1});
        } catch (const ConvertError&) {
            if (t.mode() == CsvFile::Mode::Typed)
                fail("a typed sort failed to convert");
        }
        if (t.rowCount() != rows)
            fail("sorting changed the number of rows");
    }
}

qint64 savedSizeEstimate(const CsvFile& t)
{
    qint64 width = 2;
    for (const CsvColumn& c : t.columns())
        width += c.width + 1;
    return width * t.rowCount();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const unsigned settings = data[0] | (data[1] << 8);
    const size_t csvLen = std::min<size_t>(data[2] | (data[3] << 8), size - 4);
    const QByteArray csv(reinterpret_cast<const char*>(data + 4), qsizetype(csvLen));
    const QByteArray schema(reinterpret_cast<const char*>(data + 4 + csvLen), qsizetype(size - 4 - csvLen));

    const QString in = scratch("in.csv"), sch = scratch("in.SCH"), out = scratch("out.csv");
    writeFile(in, csv);
    if (schema.isEmpty())
        QFile::remove(sch);
    else
        writeFile(sch, "[in]\r\n" + schema);
    QFile::remove(out);

    CsvFile t;
    configure(t, settings);
    try {
        t.loadFromFile(in);
    } catch (const Error&) {
        if (t.colCount() != 0 || t.rowCount() != 0 || !t.rawLines().isEmpty())
            fail("a failed load left something in the table");
        return 0;
    }
    checkLoaded(t);

    if (qint64(t.rowCount()) * std::max(t.colCount(), 1) > kMaxCheckedCells || savedSizeEstimate(t) > kMaxSavedBytes)
        return 0;
    try {
        t.saveToFile(out);
    } catch (const Error& e) {
        fprintf(stderr, "%s\n", e.what());
        fail("saving to a scratch file failed");
    }
    if (t.rowCount() == 0) {
        if (QFile::exists(out))
            fail("a table without rows wrote a file");
        return 0;
    }

    // Each row is one line, unless a quote or separator taken from the
    // schema is a byte that ends lines or the text, or is the end-of-file
    // mark that reading drops from the last line.
    CsvFile u;
    configure(u, settings);
    u.setDelimiter(t.delimiter());
    u.setSeparator(t.separator());
    u.removedChars = t.removedChars;
    try {
        u.loadFromFile(out);
    } catch (const Error&) {
        return 0;
    }
    auto ends = [](const QByteArray& s) {
        const char c = s.isEmpty() ? 0 : s[0];
        return c == '\0' || c == '\r' || c == '\n' || c == '\x1a';
    };
    if (!ends(t.delimiter()) && !ends(t.separator()) && u.rawLines().size() != t.rowCount())
        fail("the saved file does not read back as one line a row");
    checkLoaded(u);
    return 0;
}
