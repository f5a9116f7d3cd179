/*
 * Keeps edits as a deque of steps split by m_current: steps before it can be undone, those from it
 * on redone. record() adds to the step the open group has started, joins the last step, or drops
 * the redoable steps and starts a new one. Callers read a step through stepToUndo() or
 * stepToRedo(), then move the index with stepUndone() or stepRedone().
 */
#include "editor/UndoHistory.h"

#include <algorithm>

namespace tw {

void UndoHistory::setLimit(int steps)
{
    m_limit = std::max(steps, kMinimumLimit);
    trim();
}

void UndoHistory::clear()
{
    m_steps.clear();
    m_current = 0;
    m_mayCoalesce = false;
    // An open group keeps its depth, so its next record() must start a new step instead of
    // appending to the emptied deque.
    m_openStepStarted = false;
}

void UndoHistory::beginGroup(CoalesceKind kind)
{
    // A nested call's kind is ignored; the outermost group decides.
    if (m_depth++ == 0) {
        m_groupKind = kind;
        m_openStepStarted = false;
    }
}

void UndoHistory::endGroup()
{
    if (m_depth == 0)
        return;
    if (--m_depth == 0) {
        // A group that recorded nothing leaves m_mayCoalesce as it was.
        if (m_openStepStarted) {
            m_mayCoalesce = m_groupKind != CoalesceKind::None;
            trim();
        }
        m_openStepStarted = false;
    }
}

bool UndoHistory::joinsLastStep(const UndoAction& action) const
{
    if (!m_mayCoalesce || m_groupKind == CoalesceKind::None || m_current == 0
        || m_current != static_cast<int>(m_steps.size()))
        return false;
    const UndoStep& last = m_steps.back();
    if (last.kind != m_groupKind || last.actions.empty())
        return false;
    const UndoAction& prev = last.actions.back();
    switch (m_groupKind) {
    case CoalesceKind::Typing:
        // Overwrite typing records a removal and an insertion at the caret.
        return action.insertion ? action.position == prev.position + (prev.insertion ? prev.bytes.size() : 0)
                                : action.position == prev.position + (prev.insertion ? prev.bytes.size() : 0);
    case CoalesceKind::Backspace:
        // The new removal must end where the last began: one byte at 4 joins a removal at 5, since
        // 4 + 1 == 5.
        return !action.insertion && !prev.insertion && action.position + action.bytes.size() == prev.position;
    case CoalesceKind::Delete: return !action.insertion && !prev.insertion && action.position == prev.position;
    case CoalesceKind::None: break;
    }
    return false;
}

void UndoHistory::record(UndoAction action)
{
    bool grouped = m_depth > 0;
    if (grouped && m_openStepStarted) {
        m_steps.back().actions.push_back(std::move(action));
        return;
    }
    // A new edit after some undos drops the steps that could have been redone.
    bool join = joinsLastStep(action);
    if (!join) {
        m_steps.erase(m_steps.begin() + m_current, m_steps.end());
        m_steps.push_back(UndoStep{{}, grouped ? m_groupKind : CoalesceKind::None});
        m_current = static_cast<int>(m_steps.size());
    }
    m_steps.back().actions.push_back(std::move(action));
    if (grouped) {
        m_openStepStarted = true;
    } else {
        m_mayCoalesce = false;
        trim();
    }
}

const UndoStep* UndoHistory::stepToUndo() const
{
    return canUndo() ? &m_steps[m_current - 1] : nullptr;
}

void UndoHistory::stepUndone()
{
    if (canUndo())
        --m_current;
    m_mayCoalesce = false;
}

const UndoStep* UndoHistory::stepToRedo() const
{
    return canRedo() ? &m_steps[m_current] : nullptr;
}

void UndoHistory::stepRedone()
{
    if (canRedo())
        ++m_current;
    m_mayCoalesce = false;
}

void UndoHistory::trim()
{
    // Redoable steps are not dropped here. With 66 steps, all done, and a limit of 64, the two
    // oldest go and m_current falls to 64. An open group defers this to endGroup().
    while (static_cast<int>(m_steps.size()) > m_limit && m_current > 0 && m_depth == 0) {
        m_steps.pop_front();
        --m_current;
    }
}

} // namespace tw
