#pragma once

// The large Shift-JIS page the benchmarks work on, written once to the
// temporary folder and reused by later runs.

#include <QByteArray>
#include <QString>

namespace tw::bench {

// "日本語のテキスト", "ﾃｽﾄ" and "表示" (second byte 0x5C) in Shift-JIS.
inline const QByteArray kJapanese("\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67");
inline const QByteArray kKana("\xc3\xbd\xc4");
inline const QByteArray kHyo("\x95\x5c\x8e\xa6");

// A 100 MB page of about 1.6 million CR LF lines of HTML.
QString largeHtmlFile();

} // namespace tw::bench
