#pragma once

// The preview-extension list that the options dialog keeps for the group
// window: one extension per line, each with its leading dot, CR LF after every
// line, in the list's sorted order. Bytes as stored, read by the Shift-JIS
// character rules. QtCore only.

#include "common/FileErrors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace tw {

// What the group window previews while no extension file exists yet.
QList<QByteArray> defaultExtensionList();

// The list in the file; the built-in list when the file does not exist. A
// file that is there but cannot be read throws FileError. The entries come in
// the file's order; the caller sorts them for showing.
QList<QByteArray> loadExtensionFile(const QString& fileName);

// The file's bytes: every entry followed by CR LF; an empty list gives none.
QByteArray writeExtensionList(const QList<QByteArray>& list);

// Writes through a temporary file, so a failed write (FileError) leaves the
// old file whole.
void saveExtensionFile(const QList<QByteArray>& list, const QString& fileName);

// The list's order: without regard to case (as the text reads, so full-width
// letters too), then byte for byte, so that the order is total.
bool extensionLess(QByteArrayView a, QByteArrayView b);

// Sorts a list read from a file into the list's order; equal entries stay.
void sortExtensionList(QList<QByteArray>& list);

// Where `Entry` goes in a sorted list: after every entry that does not sort
// after it, so a duplicate lands behind its twin.
qsizetype extensionInsertPos(const QList<QByteArray>& list, QByteArrayView entry);

// An extension as typed, made into a list entry: a "." in front unless it has
// one, then cut to 255 bytes without splitting a double-byte character.
// Empty input gives an empty result.
QByteArray makeExtensionEntry(QByteArrayView typed);

} // namespace tw
