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

void checkShape(const TGroupTree& tree, bool imagesGiven)
{
    int previous = -1;
    for (int i = 0; i < tree.Count(); ++i) {
        const TGroupItem& item = tree.Item(i);
        if (item.Level < 0 || item.Level > previous + 1)
            fail("an item's level breaks the tree's shape");
        if (item.Text.contains('\r') || item.Text.contains('\n') || item.Text.contains('\0'))
            fail("an item's text holds a line end or NUL");
        const int image = imagesGiven && item.Level > 0 ? FileImageIndex(item.Text, kPreview) : GroupIcon;
        if (item.ImageIndex != image)
            fail("an item has the wrong image");
        if (item.Level > 0 && tree.Item(tree.Parent(i)).Level != item.Level - 1)
            fail("an item's parent is not one level up");
        previous = item.Level;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const TGroupReadResult first = ReadGroup(bytes, kPreview);
    checkShape(first.Tree, !first.Error.has_value());

    const QByteArray written = WriteGroup(first.Tree);
    if (first.Tree.IsEmpty() != written.isEmpty() || (!written.isEmpty() && !written.endsWith("\r\n")))
        fail("the written file does not end each line with CR LF");

    const TGroupReadResult second = ReadGroup(written, kPreview);
    checkShape(second.Tree, !second.Error.has_value());
    bool plain = true;
    for (const TGroupItem& item : first.Tree.Items())
        plain = plain && !item.Text.startsWith(' ') && !item.Text.startsWith('\t');
    if (plain) {
        if (second.Error)
            fail("a written tree does not read back");
        // A tree cut short by the level error has no images yet; compare
        // its shape and texts.
        if (second.Tree.Count() != first.Tree.Count())
            fail("a written tree reads back with another number of items");
        for (int i = 0; i < first.Tree.Count(); ++i) {
            const TGroupItem& a = first.Tree.Item(i);
            const TGroupItem& b = second.Tree.Item(i);
            if (a.Text != b.Text || a.Level != b.Level)
                fail("a written tree reads back different");
        }
        if (!first.Error && !(second.Tree == first.Tree))
            fail("a written tree reads back with other images");
    }

    for (const QByteArray& entry : ReadExtensionList(bytes)) {
        if (entry.contains('\r') || entry.contains('\n') || entry.contains('\0'))
            fail("an extension entry holds a line end or NUL");
    }
    return 0;
}
