#pragma once

#include <QByteArray>

namespace tw::test {

// A tag table whose rows cover the insertion rules: an end tag (B), an empty
// end tag (IMG), a name ending in two quotes (A HREF=''), and empty marks
// (NBSP). Sorted by name: A HREF='' (0), B (1), IMG (2), NBSP (3).
inline const QByteArray kTagTable = "\"B\",\"<\",\">\",\"/B\"\r\n"
                                    "\"IMG\",\"<\",\">\",\"\"\r\n"
                                    "\"A HREF=''\",\"<\",\">\",\"/A\"\r\n"
                                    "\"NBSP\",\"\",\"\",\"/X\"\r\n";

} // namespace tw::test
