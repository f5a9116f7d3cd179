#pragma once

// Failures of file operations, carrying the text to show the user. Commands
// do not catch them; the application's error box shows the message.

#include <QString>
#include <exception>
#include <string>

namespace tw {

class Error : public std::exception {
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

class FileError : public Error {
public:
    using Error::Error;
    // "ファイル <path> を開けません。" followed by the system's reason.
    static FileError cannotOpen(const QString& path, const QString& reason);
    static FileError cannotCreate(const QString& path, const QString& reason);
    static FileError cannotWrite(const QString& path, const QString& reason);
};

// An index outside a list, as the string lists of the editor report it.
class RangeError : public Error {
public:
    using Error::Error;
    static RangeError listIndex(qint64 index);
};

} // namespace tw
