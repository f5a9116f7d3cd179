#include "group/GroupFile.h"

#include "common/FileBytes.h"
#include "common/ShiftJis.h"

#include <cstring>

namespace tw {

GroupLevelError GroupLevelError::forItem(QByteArrayView Text)
{
    // Built by concatenation: the item's text may hold "%" sequences, and
    // "(0:d)" is fixed text, not a placeholder.
    return GroupLevelError(QStringLiteral("アイテム \"") + sjis::toUnicode(Text)
                           + QStringLiteral("\" の階層 (0:d) が不正です"));
}

// ---------------------------------------------------------------------------
// The tree

void TGroupTree::checkIndex(qint64 index) const
{
    if (index < 0 || index >= m_items.size())
        throw RangeError::listIndex(index);
}

const TGroupItem& TGroupTree::Item(int Index) const
{
    checkIndex(Index);
    return m_items[Index];
}

void TGroupTree::SetText(int Index, const QByteArray& Text)
{
    checkIndex(Index);
    m_items[Index].Text = Text;
}

void TGroupTree::SetImageIndex(int Index, int ImageIndex)
{
    checkIndex(Index);
    m_items[Index].ImageIndex = ImageIndex;
}

int TGroupTree::Parent(int Index) const
{
    checkIndex(Index);
    const int level = m_items[Index].Level;
    for (int i = Index - 1; i >= 0; --i) {
        if (m_items[i].Level < level)
            return i;
    }
    return -1;
}

int TGroupTree::SubtreeEnd(int Index) const
{
    checkIndex(Index);
    const int level = m_items[Index].Level;
    int end = Index + 1;
    while (end < Count() && m_items[end].Level > level)
        ++end;
    return end;
}

QList<int> TGroupTree::Children(int Index) const
{
    const int begin = Index < 0 ? 0 : Index + 1;
    const int end = Index < 0 ? Count() : SubtreeEnd(Index); // checks Index
    const int level = Index < 0 ? 0 : m_items[Index].Level + 1;
    QList<int> children;
    for (int i = begin; i < end; ++i) {
        if (m_items[i].Level == level)
            children.append(i);
    }
    return children;
}

int TGroupTree::AddChild(int ParentIndex, const QByteArray& Text, int ImageIndex)
{
    if (ParentIndex < 0) {
        m_items.append({Text, 0, ImageIndex});
        return Count() - 1;
    }
    const int at = SubtreeEnd(ParentIndex); // checks ParentIndex
    m_items.insert(at, {Text, m_items[ParentIndex].Level + 1, ImageIndex});
    return at;
}

int TGroupTree::Append(int Level, const QByteArray& Text, int ImageIndex)
{
    const int deepest = m_items.isEmpty() ? 0 : m_items.last().Level + 1;
    if (Level < 0 || Level > deepest)
        throw GroupLevelError::forItem(Text);
    m_items.append({Text, Level, ImageIndex});
    return Count() - 1;
}

void TGroupTree::Delete(int Index)
{
    m_items.remove(Index, SubtreeEnd(Index) - Index); // SubtreeEnd checks Index
}

// ---------------------------------------------------------------------------
// Lines

namespace {

QByteArrayView beforeNul(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return bytes;
    if (const void* nul = std::memchr(bytes.data(), 0, size_t(bytes.size())))
        return bytes.first(static_cast<const char*>(nul) - bytes.data());
    return bytes;
}

// Calls `f` with each line of the text; a line end after the last line adds
// no empty line. Stops early when `f` returns false.
template <class F>
void forEachLine(QByteArrayView text, F f)
{
    const char* const data = text.data();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size;) {
        const char c = data[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        if (!f(text.sliced(start, i - start)))
            return;
        i += c == '\r' && i + 1 < size && data[i + 1] == '\n' ? 2 : 1;
        start = i;
    }
    if (start < size)
        f(text.sliced(start));
}

QByteArrayView extensionOf(QByteArrayView path)
{
    const char* const data = path.data();
    const qsizetype size = path.size();
    qsizetype dot = -1;
    for (qsizetype i = 0; i < size;) {
        const auto b = static_cast<unsigned char>(data[i]);
        // A lead byte takes the byte after it, whatever that byte is: the
        // second byte of a double-byte character is never a separator.
        if (sjis::isLeadByte(b) && i + 1 < size) {
            i += 2;
            continue;
        }
        if (b == '.')
            dot = i;
        else if (b == '\\' || b == '/' || b == ':')
            dot = -1;
        ++i;
    }
    return dot < 0 ? QByteArrayView() : path.sliced(dot);
}

} // namespace

// ---------------------------------------------------------------------------
// Reading and writing

TGroupReadResult ReadGroup(QByteArrayView Bytes, const QList<QByteArray>& ExtensionList)
{
    TGroupReadResult result;
    TGroupTree& tree = result.Tree;
    int previous = -1; // level of the item added last; -1 before the first
    forEachLine(beforeNul(Bytes), [&](QByteArrayView line) {
        qsizetype indent = 0;
        while (indent < line.size() && (line[indent] == '\t' || line[indent] == ' '))
            ++indent;
        const QByteArrayView text = line.sliced(indent);
        if (previous >= 0 && indent > previous + 1) {
            result.Error = GroupLevelError::forItem(text).message();
            return false;
        }
        previous = previous < 0 ? 0 : int(indent);
        tree.Append(previous, text.toByteArray(), giGroup);
        return true;
    });
    if (result.Error)
        return result;

    for (int i = 0; i < tree.Count(); ++i) {
        if (tree.Item(i).Level > 0)
            tree.SetImageIndex(i, FileImageIndex(tree.Item(i).Text, ExtensionList));
    }
    return result;
}

TGroupReadResult LoadGroupFile(const QString& FileName, const QList<QByteArray>& ExtensionList)
{
    return ReadGroup(readUpToNul(FileName), ExtensionList);
}

QByteArray WriteGroup(const TGroupTree& Tree)
{
    qsizetype size = 0;
    for (const TGroupItem& item : Tree.Items())
        size += item.Level + item.Text.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (const TGroupItem& item : Tree.Items()) {
        bytes.append(item.Level, '\t');
        bytes.append(item.Text);
        bytes.append("\r\n", 2);
    }
    return bytes;
}

void SaveGroupFile(const TGroupTree& Tree, const QString& FileName)
{
    saveBytes(FileName, WriteGroup(Tree));
}

// ---------------------------------------------------------------------------
// Kinds of file

QByteArray FileExtension(QByteArrayView Path)
{
    return extensionOf(Path).toByteArray();
}

int FileImageIndex(QByteArrayView Path, const QList<QByteArray>& ExtensionList)
{
    const QByteArrayView ext = extensionOf(Path);
    if (ext == ".htm" || ext == ".html")
        return giHtml;
    for (const QByteArray& entry : ExtensionList) {
        if (entry == ext)
            return giPreview;
    }
    return giFile;
}

QList<QByteArray> ReadExtensionList(QByteArrayView Bytes)
{
    QList<QByteArray> list;
    forEachLine(beforeNul(Bytes), [&](QByteArrayView line) {
        list.append(line.toByteArray());
        return true;
    });
    return list;
}

QList<QByteArray> LoadExtensionList(const QString& FileName)
{
    return ReadExtensionList(readUpToNul(FileName));
}

} // namespace tw
