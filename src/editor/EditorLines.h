#pragma once

// `Lines` of the editor: the text as a list of lines, bytes in the document's encoding.

#include "editor/EditorModel.h"

namespace tw {

class EditorLines {
public:
    explicit EditorLines(EditorModel& model) : m_model(model) {}

    int count() const { return m_model.linesCount(); }
    QByteArray get(int index) const { return m_model.line(index); }
    QByteArray operator[](int index) const { return get(index); }
    // Replaces one line: one undo step, no selection, caret at the next line's start.
    void put(int index, QByteArrayView bytes) { m_model.putLine(index, bytes); }
    void insert(int index, QByteArrayView bytes) { m_model.insertLine(index, bytes); }
    void add(QByteArrayView bytes) { m_model.addLine(bytes); }
    void remove(int index) { m_model.deleteLine(index); }
    void clear() { m_model.clear(); }
    // The whole text, lines joined by CR LF.
    QByteArray text() const { return m_model.text(); }
    void setText(QByteArrayView bytes) { m_model.setText(bytes); }
    // Detects the encoding unless `forced` names it (see EditorModel).
    void loadFromFile(const QString& path, std::optional<FileEncoding> forced = std::nullopt)
    {
        m_model.loadFromFile(path, forced);
    }
    void saveToFile(const QString& path) const { m_model.saveToFile(path); }

private:
    EditorModel& m_model;
};

} // namespace tw
