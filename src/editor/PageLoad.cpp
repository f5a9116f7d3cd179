#include "editor/PageLoad.h"

#include <utility>

namespace tw {

PageLoad::PageLoad(const QString& path, FileEncoding defaultEncoding)
    : m_path(path), m_defaultEncoding(defaultEncoding), m_loaded(std::make_unique<TextDocument>())
{
    m_thread = std::thread([this] {
        try {
            m_loaded->loadFromFile(m_path, m_defaultEncoding);
            m_loaded->textHash(); // for the journal, while the windows are built
        } catch (...) {
            // FileError, or bad_alloc outside the load's own guard: both
            // reach the GUI thread as they would have there.
            m_failure = std::current_exception();
        }
    });
}

PageLoad::~PageLoad()
{
    if (m_thread.joinable())
        m_thread.join();
}

void PageLoad::takeInto(TextDocument& into)
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    if (!m_loaded)
        return;
    into.takeLoadedText(*m_loaded);
    m_loaded.reset();
}

} // namespace tw
