#pragma once

// The group tree and its group file, without a screen: QtCore only.
//
// A group file holds one line per tree item in depth-first order, each line
// indented by as many TABs as its item's level and ended by CR LF. The tree
// keeps the same shape in memory: a list of items in depth-first order, each
// with its level. That makes a subtree one contiguous run of items, and keeps
// every walk over the tree a loop, however deep a hand-edited file nests.
//
// Texts are bytes as stored: group names and paths are the system's
// file-name bytes (QFile::encodeName), read by the Shift-JIS character rules.

#include "common/FileErrors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace tw {

// Images of the shared image list that tree items use.
enum TGroupImage : int {
    giGroup = 0,   // a group item
    giPreview = 1, // a file whose extension is in the preview list
    giHtml = 5,    // an HTML file (".htm", ".html")
    giFile = 6,    // any other file
};

// An item placed at a level the tree cannot have: deeper than one below the
// item before it. The message is fixed text around the item's text, the
// literal "(0:d)" included.
class GroupLevelError : public Error {
public:
    using Error::Error;
    static GroupLevelError forItem(QByteArrayView Text);
};

struct TGroupItem {
    QByteArray Text;
    int Level = 0;      // 0 a group, 1 a file of a group; deeper only from a hand-edited file
    int ImageIndex = 0; // normal and selected image alike
    friend bool operator==(const TGroupItem&, const TGroupItem&) = default;
};

// Items in depth-first order. The first item has level 0 and every other
// item's level is at most one more than the level of the item before it.
// Indexes count from 0; an index outside the tree throws RangeError.
class TGroupTree {
public:
    int Count() const noexcept { return int(m_items.size()); }
    bool IsEmpty() const noexcept { return m_items.isEmpty(); }
    const QList<TGroupItem>& Items() const noexcept { return m_items; }
    const TGroupItem& Item(int Index) const;

    void SetText(int Index, const QByteArray& Text);
    void SetImageIndex(int Index, int ImageIndex);

    // The item's parent, -1 for a top-level item.
    int Parent(int Index) const;
    // The items one level below `Index`, in order; with -1 the top-level items.
    QList<int> Children(int Index) const;
    // One past the last item of the subtree at `Index`.
    int SubtreeEnd(int Index) const;

    // Appends an item as the last child of `ParentIndex` (-1: the end of the
    // top level) and returns its index.
    int AddChild(int ParentIndex, const QByteArray& Text, int ImageIndex);
    // Appends an item at the end of the tree, at `Level`: what a depth-first
    // walk over a tree control gives. A level the tree cannot have there
    // throws GroupLevelError and changes nothing.
    int Append(int Level, const QByteArray& Text, int ImageIndex);
    // Deletes the item with all its descendants.
    void Delete(int Index);
    void Clear() noexcept { m_items.clear(); }

    friend bool operator==(const TGroupTree&, const TGroupTree&) = default;

private:
    void checkIndex(qint64 index) const;

    QList<TGroupItem> m_items;
};

// A group file as read. With Error set, reading stopped at a line with a
// level the tree cannot have: Tree holds the items read before it, all with
// image 0, and Error is the message to show.
struct TGroupReadResult {
    TGroupTree Tree;
    std::optional<QString> Error;
};

// Reads the bytes of a group file: lines end at CR LF, CR or LF, a NUL byte
// ends the text; TABs and blanks at a line's start each count one level, and
// the first item is top level whatever its indentation. Then every item below
// the top level gets its image by FileImageIndex.
TGroupReadResult ReadGroup(QByteArrayView Bytes, const QList<QByteArray>& ExtensionList);

// The same from a file. A file that cannot be opened or read throws
// FileError, so the caller's tree stays as it was.
TGroupReadResult LoadGroupFile(const QString& FileName, const QList<QByteArray>& ExtensionList);

// The group file's bytes: each item's text after one TAB per level, CR LF
// after every line; an empty tree gives no bytes.
QByteArray WriteGroup(const TGroupTree& Tree);

// Writes through a temporary file, so a failed save (FileError) leaves the
// old file whole. An empty tree gives an empty file.
void SaveGroupFile(const TGroupTree& Tree, const QString& FileName);

// The extension of a path: from its last "." to the end, dot included, when
// no folder separator ("\", "/") or drive colon follows that dot; otherwise
// empty. Scanned by characters, so a Shift-JIS second byte 0x5C is no "\".
QByteArray FileExtension(QByteArrayView Path);

// The kind-of-file rule: giHtml for ".htm" and ".html", else giPreview when
// the extension equals an entry of the list, else giFile. Byte for byte,
// case-sensitive.
int FileImageIndex(QByteArrayView Path, const QList<QByteArray>& ExtensionList);

// The preview-extension list from the extension file's bytes: one entry per
// line, lines ending at CR LF, CR or LF; a NUL byte ends the text.
QList<QByteArray> ReadExtensionList(QByteArrayView Bytes);

// The same from a file; a file that cannot be opened or read throws FileError.
QList<QByteArray> LoadExtensionList(const QString& FileName);

} // namespace tw
