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

// The base of the errors of streams and files: reading, writing, opening and creating.
class EStreamError : public Exception { using Exception::Exception; };
// Data that cannot be read: a stream that ends early, or bytes that contradict themselves.
class EReadError : public EStreamError { using EStreamError::EStreamError; };
// Data that cannot be written or put in place: a file that takes fewer bytes than given, or one already
// closed; the message names the file.
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
// The base of the errors of opening and creating a file by name; the message names the file.
class EFileError : public EStreamError { using EStreamError::EStreamError; };
// A file that cannot be created or replaced: its folder, its name or the system refuses it.
class EFCreateError : public EFileError { using EFileError::EFileError; };
// A file that cannot be opened: it is not there, it is a folder, or it may not be read.
class EFOpenError : public EFileError { using EFileError::EFileError; };
// An index outside a list, or a list asked to hold what it cannot.
class EListError : public Exception { using Exception::Exception; };
// Text that is not the number, date or value asked for, or a value outside the range of its target.
class EConvertError : public Exception { using Exception::Exception; };
// Arithmetic without a result: a division by zero, or a result outside its type's range.
class EMathError : public Exception { using Exception::Exception; };
// An operation that the objects involved do not allow in their present state (a control as its own parent,
// a component of a form in use replaced).
class EInvalidOperation : public Exception { using Exception::Exception; };
// Raised by an operation that a class declares but does not provide.
class EAbstractError : public Exception {
public:
    EAbstractError() : Exception(QStringLiteral("Abstract Error")) {}
};

// Raises the silent abort.
[[noreturn]] void Abort();

} // namespace kiv
