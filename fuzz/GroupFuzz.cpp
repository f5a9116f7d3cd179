// Reads random bytes as a group file, writes the tree back and reads that
// again. The tree read must keep its shape rules and images; reading what was
// written must give the same tree, except where an item's text begins with a
// blank or a TAB, which reads back as indentation. The same bytes also go
// through the extension-list reader. A written file must be read in the
// encoding it was written in, Shift-JIS or UTF-8.

#include "group/GroupFile.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tw;

namespace {

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "group_fuzz: %s\n", what);
    abort();
}

const QStringList kPreview = {QStringLiteral(".txt"), QStringLiteral(".htm"), QStringLiteral(".c"), QString(),
                              QStringLiteral(".表")};

void checkShape(const GroupTree& tree, bool imagesGiven)
{
    int previous = -1;
    for (int i = 0; i < tree.count(); ++i) {
        const GroupItem& item = tree.item(i);
        if (item.level < 0 || item.level > previous + 1)
            fail("an item's level breaks the tree's shape");
        if (item.text.contains('\r') || item.text.contains('\n') || item.text.contains('\0'))
            fail("an item's text holds a line end or NUL");
        const int image = imagesGiven && item.level > 0 ? fileImageIndex(item.text, kPreview) : GroupIcon;
        if (item.imageIndex != image)
            fail("an item has the wrong image");
        if (item.level > 0 && tree.item(tree.parent(i)).level != item.level - 1)
            fail("an item's parent is not one level up");
        previous = item.level;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const GroupReadResult first = readGroup(bytes, kPreview);
    checkShape(first.tree, !first.error.has_value());

    const QByteArray written = writeGroup(first.tree);
    if (first.tree.isEmpty() != written.isEmpty() || (!written.isEmpty() && !written.endsWith("\r\n")))
        fail("the written file does not end each line with CR LF");

    const GroupReadResult second = readGroup(written, kPreview);
    checkShape(second.tree, !second.error.has_value());
    bool plain = true;
    for (const GroupItem& item : first.tree.items())
        plain = plain && !item.text.startsWith(' ') && !item.text.startsWith('\t');
    if (plain) {
        if (second.error)
            fail("a written tree does not read back");
        // A tree cut short by the level error has no images yet; compare
        // its shape and texts.
        if (second.tree.count() != first.tree.count())
            fail("a written tree reads back with another number of items");
        for (int i = 0; i < first.tree.count(); ++i) {
            const GroupItem& a = first.tree.item(i);
            const GroupItem& b = second.tree.item(i);
            if (a.text != b.text || a.level != b.level)
                fail("a written tree reads back different");
        }
        if (!first.error && !(second.tree == first.tree))
            fail("a written tree reads back with other images");
    }

    for (const QByteArray& entry : readExtensionList(bytes)) {
        if (entry.contains('\r') || entry.contains('\n') || entry.contains('\0'))
            fail("an extension entry holds a line end or NUL");
    }
    return 0;
}
