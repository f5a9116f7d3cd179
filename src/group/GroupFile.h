#pragma once

// The group tree and its group file, without a screen: QtCore only.
//
// A group file holds one line per tree item in depth-first order, each line
// indented by as many TABs as its item's level and ended by CR LF. The tree
// keeps the same shape in memory: a list of items in depth-first order, each
// with its level. That makes a subtree one contiguous run of items, and keeps
// every walk over the tree a loop, however deep a hand-edited file nests.
//
// Texts are Unicode, whatever the file held: a group file written on
// Windows is Shift-JIS, ours are UTF-8 when a name does not fit Shift-JIS
// (see writeGroup). A path reaches the system through nativePath(), so the
// system sees its own file-name bytes; a text is scanned for its extension
// by characters, never by bytes of one encoding read with the rules of another.

#include "common/FileErrors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tw {

// Images of the shared image list that tree items use.
enum GroupImage : int {
    GroupIcon = 0,       // a group item
    PreviewFileIcon = 1, // a file whose extension is in the preview list
    HtmlFileIcon = 5,    // an HTML file (".htm", ".html")
    OtherFileIcon = 6,   // any other file
};

// An item placed at a level the tree cannot have: deeper than one below the
// item before it. The message is fixed text around the item's text, the
// literal "(0:d)" included.
class GroupLevelError : public Error {
public:
    using Error::Error;
    static GroupLevelError forItem(QStringView text);
};

struct GroupItem {
    QString text;
    int level = 0;      // 0 a group, 1 a file of a group; deeper only from a hand-edited file
    int imageIndex = 0; // normal and selected image alike
    friend bool operator==(const GroupItem&, const GroupItem&) = default;
};

// Items in depth-first order. The first item has level 0 and every other
// item's level is at most one more than the level of the item before it.
// Indexes count from 0; an index outside the tree throws RangeError.
class GroupTree {
public:
    int count() const noexcept { return int(m_items.size()); }
    bool isEmpty() const noexcept { return m_items.isEmpty(); }
    const QList<GroupItem>& items() const noexcept { return m_items; }
    const GroupItem& item(int index) const;

    void setText(int index, const QString& text);
    void setImageIndex(int index, int imageIndex);

    // The item's parent, -1 for a top-level item.
    int parent(int index) const;
    // The items one level below `Index`, in order; with -1 the top-level items.
    QList<int> children(int index) const;
    // One past the last item of the subtree at `Index`.
    int subtreeEnd(int index) const;

    // Appends an item as the last child of `parentIndex` (-1: the end of the
    // top level) and returns its index.
    int addChild(int parentIndex, const QString& text, int imageIndex);
    // Appends an item at the end of the tree, at `Level`: what a depth-first
    // walk over a tree control gives. A level the tree cannot have there
    // throws GroupLevelError and changes nothing.
    int append(int level, const QString& text, int imageIndex);
    // Deletes the item with all its descendants.
    void remove(int index);
    void clear() noexcept { m_items.clear(); }

    friend bool operator==(const GroupTree&, const GroupTree&) = default;

private:
    void checkIndex(qint64 index) const;

    QList<GroupItem> m_items;
};

// A group file as read. With Error set, reading stopped at a line with a
// level the tree cannot have: Tree holds the items read before it, all with
// image 0, and Error is the message to show.
struct GroupReadResult {
    GroupTree tree;
    std::optional<QString> error;
};

// Reads the bytes of a group file: lines end at CR LF, CR or LF, a NUL byte
// ends the text; TABs and blanks at a line's start each count one level, and
// the first item is top level whatever its indentation. Then every item below
// the top level gets its image by fileImageIndex.
// A text that is valid UTF-8 as a whole is read as UTF-8 (a leading byte
// order mark dropped), any other as Shift-JIS. Line ends, TABs and blanks are
// the same bytes in both and never the second byte of a Shift-JIS
// character, so lines and levels are found before the texts are decoded.
GroupReadResult readGroup(QByteArrayView bytes, const QStringList& extensionList);

// The same from a file. A file that cannot be opened or read throws
// FileError, so the caller's tree stays as it was.
GroupReadResult loadGroupFile(const QString& fileName, const QStringList& extensionList);

// The group file's bytes: each item's text after one TAB per level, CR LF
// after every line; an empty tree gives no bytes.
// Shift-JIS, as the program has always stored group files, when every text
// fits the code page and the bytes read back as the same texts; otherwise
// UTF-8. (Shift-JIS bytes can happen to be valid UTF-8, half-width katakana
// above all; readGroup would take such a file for UTF-8.) A text holding
// file-name bytes that are not UTF-8 (see NativePath.h) goes out as those
// bytes, which makes the file read back as Shift-JIS.
QByteArray writeGroup(const GroupTree& tree);

// Writes through a temporary file, so a failed save (FileError) leaves the
// old file whole. An empty tree gives an empty file.
void saveGroupFile(const GroupTree& tree, const QString& fileName);

// The extension of a path: from its last "." to the end, dot included, when
// no folder separator ("\", "/") or drive colon follows that dot; otherwise
// empty.
QString fileExtension(QStringView path);

// The kind-of-file rule: HtmlFileIcon for ".htm" and ".html", else PreviewFileIcon when
// the extension equals an entry of the list, else OtherFileIcon. Character for
// character, case-sensitive.
int fileImageIndex(QStringView path, const QStringList& extensionList);

// The preview-extension list from the extension file's bytes: one entry per
// line, lines ending at CR LF, CR or LF; a NUL byte ends the text.
QList<QByteArray> readExtensionList(QByteArrayView bytes);

// The same from a file; a file that cannot be opened or read throws FileError.
QList<QByteArray> loadExtensionList(const QString& fileName);

// The extension file's entries as paths are compared with them: the options
// dialog writes them in Shift-JIS.
QStringList decodeExtensionList(const QList<QByteArray>& list);

} // namespace tw
