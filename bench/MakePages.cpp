// Writes the pages that bench/peers.sh opens in this program and in the
// editors it is measured against:
//
//   page-sjis.html, page-utf8.html, page-eucjp.html  about 100,000,000 bytes
//       each of HTML with Japanese text and LF line ends, about 1.5 million
//       lines, with "<td>" (the replace-all job's pattern) about a million
//       times;
//   page-long.html  20 lines of about 5,000,000 bytes each, in Shift-JIS,
//       with kMiddle halfway along line 10, for an editor's search to put the
//       caret there.
//
// The text comes from one seeded generator, so every run and every machine
// writes the same bytes, and all three pages hold the same lines: each is
// the longest run of whole lines from the start of that text that fits its
// size (UTF-8 spends three bytes on a kana or kanji, so its page ends a few
// lines earlier). Only characters of JIS X 0208 and half-width kana are used,
// and none of the variant characters (〜 − ‖ ...) whose Unicode spelling
// differs between converters, so the three files say exactly the same thing.
//
// A page that already exists with a size this program could have written is
// kept; its figures are then counted from the file.
//
//   tagwright_make_pages <folder>

#include "common/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayMatcher>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <sys/stat.h>

namespace {

constexpr qint64 kPageBytes = 100'000'000;
constexpr int kLongLines = 20;
constexpr qint64 kLongLineBytes = 5'000'000;
// No generated line is longer than this, so a page at least this close to
// its size is one this program wrote.
constexpr qint64 kLongestLine = 1000;
constexpr std::mt19937::result_type kSeed = 20261216;
const QByteArray kPattern = "<td>";
const QByteArray kMiddle = "<!--middle-->";
constexpr int kMiddleLine = 9; // 0-based

// Words in kanji (several with 5C as the second Shift-JIS byte: 表 能 ソ),
// hiragana, katakana and half-width kana.
const QStringList kKanji = {
    QStringLiteral("日本語"), QStringLiteral("東京都"),   QStringLiteral("大阪府"), QStringLiteral("表示"),
    QStringLiteral("機能"),   QStringLiteral("能力"),     QStringLiteral("検索"),   QStringLiteral("置換"),
    QStringLiteral("文字列"), QStringLiteral("漢字"),     QStringLiteral("新聞"),   QStringLiteral("会社"),
    QStringLiteral("情報"),   QStringLiteral("電話番号"), QStringLiteral("住所"),   QStringLiteral("名前"),
    QStringLiteral("説明"),   QStringLiteral("価格"),     QStringLiteral("数量"),   QStringLiteral("合計"),
    QStringLiteral("予定"),   QStringLiteral("天気"),     QStringLiteral("今日"),   QStringLiteral("明日"),
    QStringLiteral("学校"),   QStringLiteral("先生"),     QStringLiteral("図書館"), QStringLiteral("駅前"),
    QStringLiteral("予約"),   QStringLiteral("確認"),     QStringLiteral("表計算"), QStringLiteral("北海道"),
};
const QStringList kHiragana = {
    QStringLiteral("ありがとう"), QStringLiteral("こんにちは"), QStringLiteral("です"),   QStringLiteral("ます"),
    QStringLiteral("ください"),   QStringLiteral("について"),   QStringLiteral("の"),     QStringLiteral("を"),
    QStringLiteral("は"),         QStringLiteral("が"),         QStringLiteral("ところ"), QStringLiteral("ひらがな"),
};
const QStringList kKatakana = {
    QStringLiteral("カタカナ"), QStringLiteral("ソフト"), QStringLiteral("テキスト"), QStringLiteral("エディタ"),
    QStringLiteral("ファイル"), QStringLiteral("ページ"), QStringLiteral("リンク"),   QStringLiteral("テーブル"),
    QStringLiteral("データ"),   QStringLiteral("ソース"), QStringLiteral("メニュー"), QStringLiteral("ボタン"),
};
const QStringList kHalfWidth = {
    QStringLiteral("ｶﾀｶﾅ"), QStringLiteral("ﾃｽﾄ"),  QStringLiteral("ｿﾌﾄ"),
    QStringLiteral("ﾃﾞｰﾀ"), QStringLiteral("ﾒﾆｭｰ"), QStringLiteral("ｱｲｳｴｵ"),
};
const QStringList kMarks = {QStringLiteral("、"), QStringLiteral("・"), QStringLiteral("「"), QStringLiteral("」")};

struct PageSpec {
    const char* name;
    tw::Encoding encoding;
};
constexpr std::array<PageSpec, 3> kPages = {{
    {"page-sjis.html", tw::Encoding::ShiftJis},
    {"page-utf8.html", tw::Encoding::Utf8},
    {"page-eucjp.html", tw::Encoding::EucJp},
}};

// The endless text all pages are cut from, a line at a time. The draws use
// the engine's raw output (not std::uniform_int_distribution, whose results
// differ between standard libraries), so the bytes are the same everywhere.
class LineMaker {
public:
    QString next()
    {
        const unsigned kind = draw(100);
        QString line;
        if (kind < 20) { // two matches
            line = QStringLiteral("<tr class=\"row\"><td>") + word() + QStringLiteral("</td><td class=\"n\">")
                + number() + QStringLiteral("</td><td>") + word() + QStringLiteral("</td></tr>");
        } else if (kind < 47) { // one match
            line = QStringLiteral("<tr class=\"row\"><td class=\"k\">") + pick(kHalfWidth) + QStringLiteral("</td><td>")
                + sentence(0) + QStringLiteral("</td></tr>");
        } else if (kind < 77) {
            line = QStringLiteral("<p class=\"note\" lang=\"ja\">") + sentence(3) + QStringLiteral("</p>");
        } else if (kind < 87) {
            line = QStringLiteral("<li><a href=\"/docs/page") + number() + QStringLiteral(".html\" title=\"") + word()
                + QStringLiteral("\">") + sentence(1) + QStringLiteral("</a></li>");
        } else if (kind < 94) {
            line = QStringLiteral("<h2 id=\"s") + number() + QStringLiteral("\">") + word() + QStringLiteral("</h2>");
        } else if (kind < 97) {
            line = QStringLiteral("<table class=\"list\">");
        } else {
            line = QStringLiteral("</table>");
        }
        return line;
    }

    // Every character next() can produce, to check the encodings hold them.
    static QString alphabet()
    {
        return (kKanji + kHiragana + kKatakana + kHalfWidth + kMarks).join(QString()) + QStringLiteral("。");
    }

private:
    unsigned draw(unsigned n) { return m_rng() % n; }
    const QString& pick(const QStringList& words) { return words[int(draw(unsigned(words.size())))]; }
    QString number() { return QString::number(draw(100000)); }

    QString word()
    {
        switch (draw(4)) {
        case 0: return pick(kHiragana);
        case 1: return pick(kKatakana);
        case 2: return pick(kHalfWidth);
        default: return pick(kKanji);
        }
    }

    // Between `least` and least + 5 words, with marks between some, ending
    // in a full stop.
    QString sentence(unsigned least)
    {
        QString s;
        const unsigned words = least + draw(6);
        for (unsigned i = 0; i < words; ++i) {
            s += word();
            if (draw(5) == 0)
                s += pick(kMarks);
        }
        return s + QStringLiteral("。");
    }

    std::mt19937 m_rng{kSeed};
};

struct PageFigures {
    qint64 bytes = 0;
    qint64 lines = 0;
    qint64 matches = 0;
};

qint64 fileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? qint64(st.st_size) : -1;
}

void countInto(PageFigures& figures, const QByteArray& bytes)
{
    static const QByteArrayMatcher matcher(kPattern);
    figures.bytes += bytes.size();
    figures.lines += bytes.count('\n');
    for (qsizetype at = matcher.indexIn(bytes); at >= 0; at = matcher.indexIn(bytes, at + kPattern.size()))
        ++figures.matches;
}

// A page kept from an earlier run: its figures, counted from the file.
bool countExisting(const std::string& path, qint64 least, qint64 most, PageFigures& figures)
{
    const qint64 size = fileSize(path);
    if (size < least || size > most)
        return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // Read in pieces that end on a line end, so no match is split.
    QByteArray carry;
    QByteArray block(1 << 22, Qt::Uninitialized);
    for (;;) {
        const size_t got = std::fread(block.data(), 1, size_t(block.size()), f);
        if (got == 0)
            break;
        QByteArray piece = carry + QByteArray(block.constData(), qsizetype(got));
        const qsizetype lastEnd = piece.lastIndexOf('\n');
        carry = piece.mid(lastEnd + 1);
        piece.truncate(lastEnd + 1);
        countInto(figures, piece);
    }
    countInto(figures, carry);
    std::fclose(f);
    return true;
}

void writeAll(FILE* f, const QByteArray& bytes, const std::string& path)
{
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f) != size_t(bytes.size())) {
        std::fprintf(stderr, "tagwright_make_pages: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

FILE* openForWriting(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "tagwright_make_pages: cannot create %s\n", path.c_str());
        std::exit(1);
    }
    return f;
}

void closeWritten(FILE* f, const std::string& path)
{
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "tagwright_make_pages: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Lines are converted a block at a time (a call per line would cost more
// than the conversion); only the block that reaches the size is converted
// line by line, to find the last line that fits.
PageFigures writePage(const std::string& path, tw::Encoding encoding)
{
    constexpr int kBlockLines = 4096;
    FILE* f = openForWriting(path);
    LineMaker maker;
    PageFigures figures;
    for (;;) {
        QStringList lines;
        QString block;
        for (int i = 0; i < kBlockLines; ++i) {
            lines << maker.next() + QLatin1Char('\n');
            block += lines.back();
        }
        QByteArray bytes = tw::fromUnicode(encoding, block);
        if (figures.bytes + bytes.size() <= kPageBytes) {
            countInto(figures, bytes);
            writeAll(f, bytes, path);
            continue;
        }
        for (const QString& line : lines) {
            bytes = tw::fromUnicode(encoding, line);
            if (figures.bytes + bytes.size() > kPageBytes)
                break;
            countInto(figures, bytes);
            writeAll(f, bytes, path);
        }
        break;
    }
    closeWritten(f, path);
    return figures;
}

// Each long line is the same text run together, cut at the last whole line
// of it that fits; then the line end.
PageFigures writeLongPage(const std::string& path)
{
    FILE* f = openForWriting(path);
    LineMaker maker;
    PageFigures figures;
    for (int i = 0; i < kLongLines; ++i) {
        QByteArray line;
        bool middle = i != kMiddleLine;
        for (;;) {
            const QByteArray piece = tw::fromUnicode(tw::Encoding::ShiftJis, maker.next());
            if (line.size() + piece.size() > kLongLineBytes - 1)
                break;
            line += piece;
            if (!middle && line.size() >= kLongLineBytes / 2) {
                line += kMiddle;
                middle = true;
            }
        }
        line += '\n';
        countInto(figures, line);
        writeAll(f, line, path);
    }
    closeWritten(f, path);
    return figures;
}

void report(const char* name, const char* encoding, const PageFigures& figures, bool kept)
{
    std::printf("%-16s %-9s %11lld bytes %9lld lines %9lld matches of %s%s\n", name, encoding,
                static_cast<long long>(figures.bytes), static_cast<long long>(figures.lines),
                static_cast<long long>(figures.matches), kPattern.constData(), kept ? " (kept)" : "");
    std::fflush(stdout);
}

// A change to the word lists must not bring in a character one of the
// encodings spells differently or cannot hold.
bool encodingsHoldAlphabet()
{
    const QString alphabet = LineMaker::alphabet();
    for (const PageSpec& page : kPages) {
        tw::UnheldChars unheld;
        const QByteArray bytes = tw::fromUnicode(page.encoding, alphabet, &unheld);
        if (unheld.count != 0 || tw::toUnicode(page.encoding, bytes) != alphabet) {
            std::fprintf(stderr, "tagwright_make_pages: %s does not hold the word lists\n",
                         qPrintable(tw::encodingName(page.encoding)));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tagwright_make_pages <folder>\n");
        return 2;
    }
    if (!encodingsHoldAlphabet())
        return 1;
    const std::string folder = std::string(argv[1]) + "/";
    ::mkdir(folder.c_str(), 0755);

    for (const PageSpec& page : kPages) {
        const std::string path = folder + page.name;
        const QByteArray encoding = tw::encodingName(page.encoding).toUtf8();
        PageFigures figures;
        const bool kept = countExisting(path, kPageBytes - kLongestLine, kPageBytes, figures);
        if (!kept)
            figures = writePage(path, page.encoding);
        report(page.name, encoding.constData(), figures, kept);
    }

    const std::string longPath = folder + "page-long.html";
    const qint64 longMost = kLongLines * kLongLineBytes;
    PageFigures figures;
    const bool kept = countExisting(longPath, longMost - kLongLines * kLongestLine, longMost, figures);
    if (!kept)
        figures = writeLongPage(longPath);
    report("page-long.html", "Shift_JIS", figures, kept);
    return 0;
}
