#pragma once

// The large page the benchmarks work on, in Shift-JIS and in the other
// encodings a document is held in, each written once to the temporary
// folder and reused by later runs.

#include "common/TextEncoding.h"

#include <QByteArray>
#include <QString>

namespace tw::bench {

// "日本語のテキスト", "ﾃｽﾄ" and "表示" (second byte 0x5C) in Shift-JIS.
inline const QByteArray kJapanese("\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67");
inline const QByteArray kKana("\xc3\xbd\xc4");
inline const QByteArray kHyo("\x95\x5c\x8e\xa6");

// A 100 MB page of about 1.6 million CR LF lines of HTML.
QString largeHtmlFile();

// The same page in `encoding`: the same text, so the figures of the
// encodings stand side by side (in UTF-8, whose kana and kanji take three
// bytes, the file is longer). Shift-JIS gives largeHtmlFile().
QString largeHtmlFile(Encoding encoding);

// The same page with LF line ends, as pages written on Linux have them.
QString largeHtmlFileLf(Encoding encoding);

// That file's bytes, with room for a few more kilobytes so that a line put
// into them does not copy the page.
QByteArray largeHtmlPage(Encoding encoding);

// Shift-JIS bytes in another encoding.
QByteArray converted(const QByteArray& shiftJis, Encoding encoding);

// What a piece of work holds at its peak, beyond what the process held
// before it: start a PeakMemory just before the work, read bytes() after.
// The kernel's high-water mark (VmHWM) is reset to the resident size at the
// start, so the figure is the work's own even after larger earlier work.
class PeakMemory {
public:
    PeakMemory();
    qint64 bytes() const;

private:
    qint64 m_resident = 0;
};

} // namespace tw::bench
