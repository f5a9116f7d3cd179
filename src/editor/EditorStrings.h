#pragma once

// `Lines` of the editor: the text as a list of Shift-JIS lines.

#include "editor/EditorModel.h"

namespace tw {

class TEditorStrings {
public:
    explicit TEditorStrings(EditorModel& model) : m_model(model) {}

    int Count() const { return m_model.linesCount(); }
    QByteArray Get(int index) const { return m_model.line(index); }
    QByteArray operator[](int index) const { return Get(index); }
    // Replaces one line: one undo step, no selection, caret at the next line's start.
    void Put(int index, QByteArrayView bytes) { m_model.putLine(index, bytes); }
    void Insert(int index, QByteArrayView bytes) { m_model.insertLine(index, bytes); }
    void Add(QByteArrayView bytes) { m_model.addLine(bytes); }
    void Remove(int index) { m_model.deleteLine(index); }
    void Clear() { m_model.clear(); }
    // The whole text, lines joined by CR LF.
    QByteArray Text() const { return m_model.text(); }
    void SetText(QByteArrayView bytes) { m_model.setText(bytes); }
    void LoadFromFile(const QString& path) { m_model.loadFromFile(path); }
    void SaveToFile(const QString& path) const { m_model.saveToFile(path); }

private:
    EditorModel& m_model;
};

} // namespace tw
