#include "group/GroupFile.h"

#include "common/FileBytes.h"
#include "common/NativePath.h"
#include "common/ShiftJis.h"

#include <QStringDecoder>

#include <cstring>

namespace tw {

GroupLevelError GroupLevelError::forItem(QStringView text)
{
    // Built by concatenation: the item's text may hold "%" sequences, and
    // "(0:d)" is fixed text, not a placeholder.
    return GroupLevelError(QStringLiteral("アイテム \"") + text.toString()
                           + QStringLiteral("\" の階層 (0:d) が不正です"));
}

// ---------------------------------------------------------------------------
// The tree

void GroupTree::checkIndex(qint64 index) const
{
    if (index < 0 || index >= m_items.size())
        throw RangeError::listIndex(index);
}

const GroupItem& GroupTree::item(int index) const
{
    checkIndex(index);
    return m_items[index];
}

void GroupTree::setText(int index, const QString& text)
{
    checkIndex(index);
    m_items[index].text = text;
}

void GroupTree::setImageIndex(int index, int imageIndex)
{
    checkIndex(index);
    m_items[index].imageIndex = imageIndex;
}

int GroupTree::parent(int index) const
{
    checkIndex(index);
    const int level = m_items[index].level;
    for (int i = index - 1; i >= 0; --i) {
        if (m_items[i].level < level)
            return i;
    }
    return -1;
}

int GroupTree::subtreeEnd(int index) const
{
    checkIndex(index);
    const int level = m_items[index].level;
    int end = index + 1;
    while (end < count() && m_items[end].level > level)
        ++end;
    return end;
}

QList<int> GroupTree::children(int index) const
{
    const int begin = index < 0 ? 0 : index + 1;
    const int end = index < 0 ? count() : subtreeEnd(index); // checks Index
    const int level = index < 0 ? 0 : m_items[index].level + 1;
    QList<int> children;
    for (int i = begin; i < end; ++i) {
        if (m_items[i].level == level)
            children.append(i);
    }
    return children;
}

int GroupTree::addChild(int parentIndex, const QString& text, int imageIndex)
{
    if (parentIndex < 0) {
        m_items.append({text, 0, imageIndex});
        return count() - 1;
    }
    const int at = subtreeEnd(parentIndex); // checks parentIndex
    m_items.insert(at, {text, m_items[parentIndex].level + 1, imageIndex});
    return at;
}

int GroupTree::append(int level, const QString& text, int imageIndex)
{
    const int deepest = m_items.isEmpty() ? 0 : m_items.last().level + 1;
    if (level < 0 || level > deepest)
        throw GroupLevelError::forItem(text);
    m_items.append({text, level, imageIndex});
    return count() - 1;
}

void GroupTree::remove(int index)
{
    m_items.remove(index, subtreeEnd(index) - index); // subtreeEnd checks index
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
        // and readGroup drops that one itself (QString::fromUtf8 would drop
        // one at the start of every line).
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decoder(text);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Reading and writing

GroupReadResult readGroup(QByteArrayView bytes, const QStringList& extensionList)
{
    QByteArrayView text = beforeNul(bytes);
    const TextDecoding decode{isValidUtf8(text)};
    if (decode.utf8 && text.startsWith(kUtf8Bom))
        text = text.sliced(3);

    GroupReadResult result;
    GroupTree& tree = result.tree;
    int previous = -1; // level of the item added last; -1 before the first
    forEachLine(text, [&](QByteArrayView line) {
        qsizetype indent = 0;
        while (indent < line.size() && (line[indent] == '\t' || line[indent] == ' '))
            ++indent;
        const QString itemText = decode(line.sliced(indent));
        if (previous >= 0 && indent > previous + 1) {
            result.error = GroupLevelError::forItem(itemText).message();
            return false;
        }
        previous = previous < 0 ? 0 : int(indent);
        tree.append(previous, itemText, GroupIcon);
        return true;
    });
    if (result.error)
        return result;

    for (int i = 0; i < tree.count(); ++i) {
        if (tree.item(i).level > 0)
            tree.setImageIndex(i, fileImageIndex(tree.item(i).text, extensionList));
    }
    return result;
}

GroupReadResult loadGroupFile(const QString& fileName, const QStringList& extensionList)
{
    return readGroup(readUpToNul(fileName), extensionList);
}

namespace {

QByteArray writeLines(const GroupTree& tree, const QList<QByteArray>& texts)
{
    qsizetype size = 0;
    for (int i = 0; i < tree.count(); ++i)
        size += tree.items()[i].level + texts[i].size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < tree.count(); ++i) {
        bytes.append(tree.items()[i].level, '\t');
        bytes.append(texts[i]);
        bytes.append("\r\n", 2);
    }
    return bytes;
}

} // namespace

QByteArray writeGroup(const GroupTree& tree)
{
    // Shift-JIS first. fromUnicode turns a character the code page lacks
    // into a reference, which reads back as other text; the decoding the
    // reader will choose is checked on the whole file.
    QList<QByteArray> texts;
    texts.reserve(tree.count());
    for (const GroupItem& item : tree.items())
        texts.append(sjis::fromUnicode(item.text));
    const QByteArray shiftJis = writeLines(tree, texts);
    const TextDecoding decode{isValidUtf8(shiftJis)};
    bool fits = !(decode.utf8 && shiftJis.startsWith(kUtf8Bom));
    for (int i = 0; fits && i < tree.count(); ++i)
        fits = decode(texts[i]) == tree.items()[i].text;
    if (fits)
        return shiftJis;

    for (int i = 0; i < tree.count(); ++i) {
        // Only a text with lone surrogates can hold raw file-name bytes; a
        // character beyond U+FFFF is a surrogate pair and plain UTF-8.
        const QString& text = tree.items()[i].text;
        texts[i] = QStringView(text).isValidUtf16() ? text.toUtf8() : nativePath(text);
    }
    QByteArray utf8 = writeLines(tree, texts);
    // A first text that begins with a byte order mark keeps it only behind
    // another, which the reader drops.
    if (utf8.startsWith(kUtf8Bom))
        utf8.prepend(kUtf8Bom);
    return utf8;
}

void saveGroupFile(const GroupTree& tree, const QString& fileName)
{
    saveBytes(fileName, writeGroup(tree));
}

// ---------------------------------------------------------------------------
// Kinds of file

QString fileExtension(QStringView path)
{
    return extensionOf(path).toString();
}

int fileImageIndex(QStringView path, const QStringList& extensionList)
{
    const QStringView ext = extensionOf(path);
    if (ext == u".htm" || ext == u".html")
        return HtmlFileIcon;
    for (const QString& entry : extensionList) {
        if (entry == ext)
            return PreviewFileIcon;
    }
    return OtherFileIcon;
}

QList<QByteArray> readExtensionList(QByteArrayView bytes)
{
    QList<QByteArray> list;
    forEachLine(beforeNul(bytes), [&](QByteArrayView line) {
        list.append(line.toByteArray());
        return true;
    });
    return list;
}

QList<QByteArray> loadExtensionList(const QString& fileName)
{
    return readExtensionList(readUpToNul(fileName));
}

QStringList decodeExtensionList(const QList<QByteArray>& entries)
{
    QStringList list;
    list.reserve(entries.size());
    for (const QByteArray& entry : entries)
        list.append(sjis::toUnicode(entry));
    return list;
}

} // namespace tw
