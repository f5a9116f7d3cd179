// The settings file as the main window writes it, held byte for byte against
// files kept beside this test: the sections, the keys and their order, the
// value formats and the lines the program does not own.

#include "app/MainWindowFixture.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::readAll;
using tw::test::writeFile;

namespace {

class SettingsFile : public tw::test::MainWindowFixture {};

QString fixture(const char* name)
{
    return QStringLiteral(TAGWRIGHT_SOURCE_DIR "/tests/app/settings/") + QString::fromLatin1(name);
}

} // namespace

TEST_F(SettingsFile, IsWrittenByteForByteAsBefore)
{
    struct Case {
        const char* what;
        const char* stored; // the file found at start; none when null
        bool writtenAfresh; // removed before saving, so the program's own order shows
        const char* expected;
    };
    const Case cases[] = {
        {"no settings file: every default", nullptr, false, "defaults-written.ini"},
        {"every key a value of its own", "distinct-stored.ini", true, "distinct-written.ini"},
        {"an old file with odd values, saved in place", "messy-stored.ini", false, "messy-written.ini"},
    };
    // The tag table the distinct file names is there, so start-up asks nothing.
    writeFile(path("Tags.tag"), "\"B\",\"<\",\">\",\"/B\"\r\n");
    for (const Case& c : cases) {
        QFile::remove(ini());
        if (c.stored) {
            ASSERT_TRUE(QFile::copy(fixture(c.stored), ini())) << c.stored;
        }
        MainWindow& f = start();
        if (c.writtenAfresh)
            QFile::remove(ini());
        f.saveSettings();
        const QByteArray expected = readAll(fixture(c.expected));
        ASSERT_NE(expected, "<unreadable>") << c.expected;
        EXPECT_EQ(readAll(ini()), expected) << c.what;
        form.reset();
    }
}
