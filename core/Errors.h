#pragma once
// The errors Lumarc raises. A handler that raises one ends; the error boundary
// of the GUI shows its message and the program goes on.
#include <QString>
#include <exception>

namespace lumarc {

class LumarcError : public std::exception {
public:
    explicit LumarcError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A file that cannot be opened for reading; the message names the file.
class FileOpenError : public LumarcError {
public:
    using LumarcError::LumarcError;
};

// A file that cannot be created or written; the message names the file.
class FileCreateError : public LumarcError {
public:
    using LumarcError::LumarcError;
};

// A registry value of the wrong type, or a registry file that cannot be read,
// parsed or written; the message names the value or the file (and line).
class RegistryError : public LumarcError {
public:
    using LumarcError::LumarcError;
};

} // namespace lumarc
