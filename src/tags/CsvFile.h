#pragma once

// The table behind the tag file: a delimited (CSV) or fixed-width text file
// held in memory, one typed column per field. No screen: QtCore only.
//
// Everything is Shift-JIS bytes. Positions count from 0; columns first
// (cell(col, row)). Every failure is thrown as a tw::Error: CsvRangeError
// for positions and values outside the table's limits, ConvertError for a
// text that is not of its column's type, FileError for the disk. The component
// shows nothing itself.
//
// Text cells are written between quotes with every quote character in them
// doubled, and two quote characters between quotes read as one; a file
// without quotes inside its fields reads and writes as it always did.

#include "common/FileErrors.h"

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QString>

#include <functional>
#include <variant>
#include <vector>

namespace tw {

// A text that does not read as a number, date or time: what the program's
// error box shows is the message.
class ConvertError : public Error {
public:
    using Error::Error;
    static ConvertError notInteger(QByteArrayView text);
    static ConvertError notFloat(QByteArrayView text);
    static ConvertError notDate(QByteArrayView text);
    static ConvertError notTime(QByteArrayView text);
    static ConvertError notDateTime(QByteArrayView text);
    static ConvertError outOfRange(QByteArrayView text);
};

// The table's own range errors. Their texts are fixed; each carries a CR
// between the numbers and the sentence.
class CsvRangeError : public Error {
public:
    using Error::Error;
    // A cell position outside the table.
    static CsvRangeError cellPosition(qint64 col, qint64 row, qint64 lastCol, qint64 lastRow);
    // A sort key naming a column the table does not have.
    static CsvRangeError columnNumber(qint64 col, qint64 lastCol);
    // A ColumnType::Number cell set outside -32768..32767.
    static CsvRangeError numberRange(qint64 value);
};

// Behaviour switches; bit n has the value 2^n.
enum CsvFlag : quint16 {
    CsvQuoted = 1 << 0,          // quote characters group a field
    CsvRemoveChars = 1 << 1,     // removedChars's characters are removed from every field read
    CsvTrimLeft = 1 << 2,        // leading blanks removed from every field read
    CsvTrimRight = 1 << 3,       // trailing blanks removed from every field read
    CsvShortestNumbers = 1 << 4, // floats in their shortest form, not with the column's decimals
    CsvLoadSchema = 1 << 5,      // loading looks for a schema file first
    CsvKeepRaw = 1 << 6,         // the table stays raw after loading
    Csv24HourTime = 1 << 7,      // "hh:mm:ss"; off: "hh:mm:ss AM/PM"
    CsvFourDigitYears = 1 << 8,  // four-digit years; off: two
    CsvFixedWidth = 1 << 9,      // fixed-width file; set only by a schema file
};
Q_DECLARE_FLAGS(CsvFlags, CsvFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(CsvFlags)

// Column types, in the order the type inference ranks them.
enum class ColumnType : quint8 { Char, Bool, LongInt, Number, Float, Date, Time, TimeStamp };

// One typed cell. monostate is "no value" and reads as the empty string in
// every column. Dates and times are days since 1899-12-30 with the time of
// day as the fraction (always added, also before 1899, so the numbers sort
// in time order).
using CsvValue = std::variant<std::monostate,
                              QByteArray,  // ColumnType::Char, never empty
                              bool,        // ColumnType::Bool
                              qint32,      // ColumnType::LongInt
                              qint16,      // ColumnType::Number
                              long double, // ColumnType::Float (x87 extended)
                              double>;     // ColumnType::Date, ColumnType::Time, ColumnType::TimeStamp

struct CsvColumn {
    ColumnType dataType = ColumnType::Char;
    quint16 width = 0;            // field width in bytes
    quint8 decimals = 0;          // digits after the point of a ColumnType::Float cell
    quint16 offset = 0;           // first byte of the field in a fixed-width line
    std::vector<CsvValue> values; // one per row, in typed mode only
};

// Opens what sorting a table's texts needs (the locale's collation, some
// milliseconds the first time in the process), so that a first sort made
// later, on any thread, finds it ready. Safe on any thread.
void prepareTextOrder();

class CsvFile;

// Called with the cell text by reference; the handler may change it.
using CellTextHandler =
    std::function<void(const CsvFile& table, int col, int row, const CsvColumn& column, QByteArray& text)>;

class CsvFile {
public:
    enum class Mode { Raw, Typed };

    CsvFlags flags = CsvQuoted | CsvRemoveChars | CsvLoadSchema | Csv24HourTime | CsvFourDigitYears;
    QByteArray removedChars = "\"";
    char dateSeparator = '.';
    CellTextHandler onGetText; // after a cell's text is made
    CellTextHandler onSetText; // before a changed cell is stored

    // Quote characters; writing uses the first. Empty means the double quote.
    const QByteArray& delimiter() const noexcept { return m_delimiter; }
    void setDelimiter(const QByteArray& value);
    // Field separators; writing uses the first. Empty means ",".
    const QByteArray& separator() const noexcept { return m_separator; }
    void setSeparator(const QByteArray& value);

    // Reads the file (and its schema with CsvLoadSchema) and, unless CsvKeepRaw,
    // converts every cell to its column's type. An empty name empties the
    // lines. Throws FileError, ConvertError; a failed load leaves the table
    // empty.
    void loadFromFile(const QString& fileName);
    // Every row, CR LF after each; through a temporary file, so a failure
    // leaves the old file whole. With no rows nothing is created or changed.
    void saveToFile(const QString& fileName);

    // Whether a cell, a row or the rows' number changed since the last load
    // or the last save that wrote the file. Sorting changes no content.
    bool modified() const noexcept { return m_modified; }

    int colCount() const noexcept { return int(m_columns.size()); }
    int rowCount() const noexcept;
    QByteArray cell(int col, int row) const;
    void setCell(int col, int row, const QByteArray& text);
    // The component's own list, refilled by every call.
    const QList<QByteArray>& column(int col);
    // Returns the new row's index. With `values`, cell i := values[i]; items
    // missing at the end leave their cells empty.
    int addRow();
    int addRow(const QList<QByteArray>& values);
    void deleteRow(int row);
    // Keys count columns from 1: +k ascending by column k, -k descending.
    // The order is the one a selection sort gives (each position in turn
    // takes the first of the smallest rows after it, by swapping), ties
    // included, found in O(n log n).
    void sort(const QList<int>& keyColumns);
    // That selection sort itself, one scan of the rest for every row: slow,
    // but plainly right; the tests hold sort against it.
    void sortBySelection(const QList<int>& keyColumns);

    // Read-only state.
    Mode mode() const noexcept { return m_mode; }
    const QString& loadedFileName() const noexcept { return m_loadedFileName; }
    const QList<QByteArray>& rawLines() const noexcept { return m_rawLines; }
    const QList<QByteArray>& columnNames() const noexcept { return m_columnNames; }
    const std::vector<CsvColumn>& columns() const noexcept { return m_columns; }

    // One key cell as the sort reads it (used inside).
    struct SortKey;

private:
    struct Syntax;

    Syntax syntax() const;
    void checkPosition(qint64 col, qint64 row) const;
    QByteArray rawCell(const Syntax& syn, int col, int row) const;
    QByteArray currentText(int col, int row) const;
    QByteArray textOf(const CsvColumn& column, const CsvValue& value) const;
    QByteArray cellText(int col, int row) const; // with onGetText, no range check
    CsvValue toValueForSet(const CsvColumn& column, const QByteArray& text) const;
    void setRawCell(int col, int row, const QByteArray& text);
    QByteArray quotedField(const QByteArray& text) const;
    void setRow(int row, const QList<QByteArray>& values);
    void exchangeRows(int a, int b);
    // The key columns' cells, read once; throws for a key without a column.
    std::vector<std::vector<SortKey>> sortKeys(const QList<int>& keyColumns) const;
    void clearColumns();
    int readSchema();
    void analyseColumns();
    void convertToTyped();
    void readLines(const QString& fileName);

    QByteArray m_delimiter = "\"";
    QByteArray m_separator = ",";
    std::vector<CsvColumn> m_columns;
    QString m_loadedFileName;
    QList<QByteArray> m_rawLines;
    QList<QByteArray> m_columnNames;
    Mode m_mode = Mode::Raw;
    bool m_modified = false;
    QList<QByteArray> m_scratch;
};

} // namespace tw
