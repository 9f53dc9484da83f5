#pragma once
// Exception classes of the run-time layer. Every error the system raises is an
// Exception (or a descendant) carrying a fixed English message.
#include <QString>
#include <exception>
#include <string>

namespace kiv {

// The base of every error the library raises: a message for people.
class Exception : public std::exception {
public:
    // Makes the error with its message, kept as given.
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}
    ~Exception() override = default;
    // The message for people, as given to the constructor.
    const QString& Message() const noexcept { return FMessage; }
    // The message in UTF-8, for code that only knows std::exception.
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    std::string FUtf8;
};

// The silent abort: swallowed by the application's exception handler, never shown.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

class EStreamError : public Exception { using Exception::Exception; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
class EFileError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EFileError { using EFileError::EFileError; };
class EFOpenError : public EFileError { using EFileError::EFileError; };
class EListError : public Exception { using Exception::Exception; };
class EConvertError : public Exception { using Exception::Exception; };
class EMathError : public Exception { using Exception::Exception; };
class EInvalidOperation : public Exception { using Exception::Exception; };
// Raised by an operation that a class declares but does not provide.
class EAbstractError : public Exception {
public:
    EAbstractError() : Exception(QStringLiteral("Abstract Error")) {}
};

// Raises the silent abort.
[[noreturn]] void Abort();

} // namespace kiv
