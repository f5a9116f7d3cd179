#pragma once

// The command line's page read on a thread of its own while the program
// builds and shows its windows: on two cores the two take the time of the
// longer, not of both. The result is exactly what TextDocument::loadFromFile
// would have given on the GUI thread: the same document state, or the same
// FileError.

#include "editor/TextDocument.h"

#include <QString>

#include <exception>
#include <memory>
#include <thread>

namespace tw {

class PageLoad {
public:
    // Starts reading `path` at once; `defaultEncoding` as loadFromFile takes it.
    PageLoad(const QString& path, FileEncoding defaultEncoding);
    // Waits for a load nobody took.
    ~PageLoad();
    PageLoad(const PageLoad&) = delete;
    PageLoad& operator=(const PageLoad&) = delete;

    const QString& path() const noexcept { return m_path; }
    FileEncoding defaultEncoding() const noexcept { return m_defaultEncoding; }
    // Waits for the load; then the loaded document, whose text `into` takes
    // (TextDocument::takeLoadedText), or the load's FileError thrown. Once only.
    void takeInto(TextDocument& into);

private:
    QString m_path;
    FileEncoding m_defaultEncoding;
    std::unique_ptr<TextDocument> m_loaded;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

} // namespace tw
