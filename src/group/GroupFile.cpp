#include "group/GroupFile.h"

#include "common/FileBytes.h"
#include "common/NativePath.h"
#include "common/ShiftJis.h"

#include <QStringDecoder>

#include <cstring>

namespace tw {

GroupLevelError GroupLevelError::forItem(QStringView Text)
{
    // Built by concatenation: the item's text may hold "%" sequences, and
    // "(0:d)" is fixed text, not a placeholder.
    return GroupLevelError(QStringLiteral("アイテム \"") + Text.toString() + QStringLiteral("\" の階層 (0:d) が不正です"));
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

void TGroupTree::SetText(int Index, const QString& Text)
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

int TGroupTree::AddChild(int ParentIndex, const QString& Text, int ImageIndex)
{
    if (ParentIndex < 0) {
        m_items.append({Text, 0, ImageIndex});
        return Count() - 1;
    }
    const int at = SubtreeEnd(ParentIndex); // checks ParentIndex
    m_items.insert(at, {Text, m_items[ParentIndex].Level + 1, ImageIndex});
    return at;
}

int TGroupTree::Append(int Level, const QString& Text, int ImageIndex)
{
    const int deepest = m_items.isEmpty() ? 0 : m_items.last().Level + 1;
    if (Level < 0 || Level > deepest)
        throw GroupLevelError::forItem(Text);
    m_items.append({Text, Level, ImageIndex});
    return Count() - 1;
}

void TGroupTree::Remove(int Index)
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

QStringView extensionOf(QStringView path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (c == u'.')
            return path.sliced(i);
        if (c == u'\\' || c == u'/' || c == u':')
            break;
    }
    return {};
}

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(bytes); // decoding happens only on conversion
    return !decoder.hasError();
}

// How the texts of one group file are decoded: decided once for the whole
// file, because a single Shift-JIS line may well pass for UTF-8.
struct TextDecoding {
    bool utf8;
    QString operator()(QByteArrayView text) const
    {
        if (!utf8)
            return sjis::toUnicode(text);
        // Kept as a character: only the file's first bytes can be its mark,
        // and ReadGroup drops that one itself (QString::fromUtf8 would drop
        // one at the start of every line).
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decoder(text);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Reading and writing

TGroupReadResult ReadGroup(QByteArrayView Bytes, const QStringList& ExtensionList)
{
    QByteArrayView text = beforeNul(Bytes);
    const TextDecoding decode{isValidUtf8(text)};
    if (decode.utf8 && text.startsWith(kUtf8Bom))
        text = text.sliced(3);

    TGroupReadResult result;
    TGroupTree& tree = result.Tree;
    int previous = -1; // level of the item added last; -1 before the first
    forEachLine(text, [&](QByteArrayView line) {
        qsizetype indent = 0;
        while (indent < line.size() && (line[indent] == '\t' || line[indent] == ' '))
            ++indent;
        const QString itemText = decode(line.sliced(indent));
        if (previous >= 0 && indent > previous + 1) {
            result.Error = GroupLevelError::forItem(itemText).message();
            return false;
        }
        previous = previous < 0 ? 0 : int(indent);
        tree.Append(previous, itemText, GroupIcon);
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

TGroupReadResult LoadGroupFile(const QString& FileName, const QStringList& ExtensionList)
{
    return ReadGroup(readUpToNul(FileName), ExtensionList);
}

namespace {

QByteArray writeLines(const TGroupTree& tree, const QList<QByteArray>& texts)
{
    qsizetype size = 0;
    for (int i = 0; i < tree.Count(); ++i)
        size += tree.Items()[i].Level + texts[i].size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < tree.Count(); ++i) {
        bytes.append(tree.Items()[i].Level, '\t');
        bytes.append(texts[i]);
        bytes.append("\r\n", 2);
    }
    return bytes;
}

} // namespace

QByteArray WriteGroup(const TGroupTree& Tree)
{
    // Shift-JIS first. fromUnicode turns a character the code page lacks
    // into a reference, which reads back as other text; the decoding the
    // reader will choose is checked on the whole file.
    QList<QByteArray> texts;
    texts.reserve(Tree.Count());
    for (const TGroupItem& item : Tree.Items())
        texts.append(sjis::fromUnicode(item.Text));
    const QByteArray shiftJis = writeLines(Tree, texts);
    const TextDecoding decode{isValidUtf8(shiftJis)};
    bool fits = !(decode.utf8 && shiftJis.startsWith(kUtf8Bom));
    for (int i = 0; fits && i < Tree.Count(); ++i)
        fits = decode(texts[i]) == Tree.Items()[i].Text;
    if (fits)
        return shiftJis;

    for (int i = 0; i < Tree.Count(); ++i) {
        // Only a text with lone surrogates can hold raw file-name bytes; a
        // character beyond U+FFFF is a surrogate pair and plain UTF-8.
        const QString& text = Tree.Items()[i].Text;
        texts[i] = QStringView(text).isValidUtf16() ? text.toUtf8() : nativePath(text);
    }
    QByteArray utf8 = writeLines(Tree, texts);
    // A first text that begins with a byte order mark keeps it only behind
    // another, which the reader drops.
    if (utf8.startsWith(kUtf8Bom))
        utf8.prepend(kUtf8Bom);
    return utf8;
}

void SaveGroupFile(const TGroupTree& Tree, const QString& FileName)
{
    saveBytes(FileName, WriteGroup(Tree));
}

// ---------------------------------------------------------------------------
// Kinds of file

QString FileExtension(QStringView Path)
{
    return extensionOf(Path).toString();
}

int FileImageIndex(QStringView Path, const QStringList& ExtensionList)
{
    const QStringView ext = extensionOf(Path);
    if (ext == u".htm" || ext == u".html")
        return HtmlFileIcon;
    for (const QString& entry : ExtensionList) {
        if (entry == ext)
            return PreviewFileIcon;
    }
    return OtherFileIcon;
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

QStringList DecodeExtensionList(const QList<QByteArray>& List)
{
    QStringList list;
    list.reserve(List.size());
    for (const QByteArray& entry : List)
        list.append(sjis::toUnicode(entry));
    return list;
}

} // namespace tw
