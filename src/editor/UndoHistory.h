#pragma once

// The undo list: steps of primitive edits. A step is what one Undo takes
// back: one command, which may hold several edits (a replaced selection, a
// replace-all). Consecutive typing joins one step until the caret is moved.

#include "common/EncodingDetection.h"

#include <QByteArray>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace tw {

// A conversion's change of the file's encoding.
struct EncodingSwitch {
    FileEncoding from = FileEncoding::ShiftJis;
    FileEncoding to = FileEncoding::ShiftJis;
};

struct UndoAction {
    bool insertion = true; // false: a removal
    std::int64_t position = 0;
    QByteArray bytes;
    // The line ends of the bytes, one LineEnd each, when the document keeps
    // each line's own end (a file that mixed them); empty otherwise.
    QByteArray lineEndKinds;
    // Set on the action of a conversion that switches the encoding; it holds
    // no bytes. It stands between the removal of the old text and the
    // insertion of the new, while the text is empty, so undoing it never
    // reads bytes by the wrong encoding's rules.
    std::optional<EncodingSwitch> encodingSwitch;
};

enum class CoalesceKind { None, Typing, Backspace, Delete };

struct UndoStep {
    std::vector<UndoAction> actions;
    CoalesceKind kind = CoalesceKind::None;
};

class UndoHistory {
public:
    static constexpr int kMinimumLimit = 64;

    int limit() const noexcept { return m_limit; }
    // At least kMinimumLimit steps are always kept.
    void setLimit(int steps);

    void clear();
    bool canUndo() const noexcept { return m_current > 0; }
    bool canRedo() const noexcept { return m_current < static_cast<int>(m_steps.size()); }
    int stepCount() const noexcept { return static_cast<int>(m_steps.size()); }

    // Edits recorded between begin and end form one step; groups nest.
    void beginGroup(CoalesceKind kind = CoalesceKind::None);
    void endGroup();
    // The next step starts afresh even if it could join the last one.
    void breakCoalescing() noexcept { m_mayCoalesce = false; }

    void record(UndoAction action);

    // The step that Undo takes back, or null; then stepUndone().
    const UndoStep* stepToUndo() const;
    void stepUndone();
    const UndoStep* stepToRedo() const;
    void stepRedone();

private:
    bool joinsLastStep(const UndoAction& action) const;
    void trim();

    std::deque<UndoStep> m_steps;
    int m_current = 0; // steps before this index are done
    int m_limit = kMinimumLimit;
    int m_depth = 0;
    CoalesceKind m_groupKind = CoalesceKind::None;
    bool m_openStepStarted = false;
    bool m_mayCoalesce = false;
};

} // namespace tw
