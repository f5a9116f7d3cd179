#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace tw {

// A window made the first time anything asks for it. Most sessions never
// open most of the program's windows, and each one built at start-up holds
// the first paint back. Copies share the one window.
template <class T>
class LazyWindow {
public:
    LazyWindow() = default;
    LazyWindow(std::nullptr_t) {}
    // One made already (tests hand in their own).
    LazyWindow(T* window) : m_slot(window ? std::make_shared<Slot>(Slot{{}, window}) : nullptr) {}
    LazyWindow(std::function<T*()> make) : m_slot(std::make_shared<Slot>(Slot{std::move(make), nullptr})) {}

    // The window, made now if it was not yet; null when there is none to make.
    T* get() const
    {
        if (!m_slot)
            return nullptr;
        if (!m_slot->window && m_slot->make)
            m_slot->window = std::exchange(m_slot->make, {})();
        return m_slot->window;
    }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    // The window if it has been made, without making it: for questions such
    // as "is it showing", which a window never made answers with no.
    T* existing() const { return m_slot ? m_slot->window : nullptr; }

private:
    struct Slot {
        std::function<T*()> make;
        T* window = nullptr;
    };
    std::shared_ptr<Slot> m_slot;
};

} // namespace tw
