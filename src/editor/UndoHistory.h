#pragma once

// The undo list: steps of primitive edits. A step is what one Undo takes
// back: one command, which may hold several edits (a replaced selection, a
// replace-all). Consecutive typing joins one step until the caret is moved.

#include "common/BlockVector.h"
#include "common/EncodingDetection.h"

#include <QByteArray>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace tw {

// A conversion's change of the file's encoding.
struct EncodingSwitch {
    FileEncoding from = FileEncoding::ShiftJis;
    FileEncoding to = FileEncoding::ShiftJis;
};

// A replace-all made in one pass: the bytes of every spot gave way to one
// replacement. Spots are given in the text before the pass, ascending and
// apart; spot k ran from starts[k] to starts[k] + removedLength(k). What
// each removed is kept (it can differ from spot to spot: a match without
// case or width), the replacement once. Neither holds a CR or an LF, so the
// lines stay as many as they were.
struct ReplacedSpots {
    // A million spots are 16 MB: blocks that take few faults to fill.
    BlockVector<std::int64_t> starts;
    // Where each spot's removed bytes end in `removed`, counted from its
    // start: the running sum of the removed lengths.
    BlockVector<std::int64_t> removedEnds;
    QByteArray removed; // may be empty where nothing reads it (a replay)
    QByteArray replacement;
    // Undo and redo leave the caret this many bytes before the text's end.
    std::int64_t caretFromEnd = 0;

    std::int64_t count() const noexcept { return std::int64_t(starts.size()); }
    std::int64_t removedBefore(std::int64_t k) const noexcept { return k == 0 ? 0 : removedEnds[size_t(k - 1)]; }
    std::int64_t removedLength(std::int64_t k) const noexcept { return removedEnds[size_t(k)] - removedBefore(k); }
    // How much longer the pass makes the text.
    std::int64_t growth() const noexcept
    {
        return count() * replacement.size() - (starts.empty() ? 0 : removedEnds.back());
    }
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
    // Set on a replace-all's one action, which holds no bytes of its own.
    // Shared: undoing copies the step's actions.
    std::shared_ptr<const ReplacedSpots> spots;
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
