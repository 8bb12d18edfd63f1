/// @file
/// The shared helpers' exceptions (subsystem "ObHelpers"): conversion errors,
/// unexpected internal errors and missing files.
#pragma once

#include <string>

#include <terravex/errors/structured_exception.h>
#include <terravex/export.h>

namespace ObHelpers {

/// Abstract base of the helpers' exceptions; the message is also the
/// exception's parameter 0 in the subclasses. Control bytes of a message but
/// tabs are kept written visibly (`\x00`, `\x0a`), so that what() holds the
/// whole message on one line.
class TERRAVEX_API Exception : public structured_exception {
public:
    /// An exception with message (control bytes written visibly) filed under
    /// messageKey of subsystem "ObHelpers"; contextText is kept for the host.
    /// The parameters are taken as structured_exception takes them.
    /// @throws std::bad_alloc
    Exception(const std::string& contextText, const char* messageKey, std::string message,
              unsigned int parameterCount, const char* const* parameters, bool copyParameters);
    /// A copy of other. @throws std::bad_alloc
    Exception(const Exception& other);
    /// Assigns other. @throws std::bad_alloc
    Exception& operator=(const Exception& other);
    ~Exception() override;

    /// The message; never null.
    const char* what() const noexcept override = 0;
    /// The OGC service-exception code for the host's error report.
    /// @throws std::bad_alloc
    virtual std::string getServiceExceptionCode() const = 0;

    /// The context text given at construction (empty in the subclasses).
    const std::string& getContextText() const { return contextText; }

protected:
    /// The message, for the subclasses' what().
    const std::string& getMessageText() const { return message; }

private:
    std::string contextText;
    std::string message;
};

/// An internal error ("zqUnexpectedException").
class TERRAVEX_API UnexpectedException : public Exception {
public:
    /// The given message. @throws std::bad_alloc
    explicit UnexpectedException(std::string message);
    /// A copy of other. @throws std::bad_alloc
    UnexpectedException(const UnexpectedException& other);
    /// Assigns other. @throws std::bad_alloc
    UnexpectedException& operator=(const UnexpectedException& other);
    ~UnexpectedException() override;
    const char* what() const noexcept override;
    /// "zqUnexpectedException". @throws std::bad_alloc
    std::string getServiceExceptionCode() const override;
};

/// A text that is not a number of the expected kind ("zqConversionError").
class TERRAVEX_API ConversionError : public Exception {
public:
    /// The given message. @throws std::bad_alloc
    explicit ConversionError(std::string message);
    /// A copy of other. @throws std::bad_alloc
    ConversionError(const ConversionError& other);
    /// Assigns other. @throws std::bad_alloc
    ConversionError& operator=(const ConversionError& other);
    ~ConversionError() override;
    const char* what() const noexcept override;
    /// "zqConversionError". @throws std::bad_alloc
    std::string getServiceExceptionCode() const override;
};

/// A file that should exist does not ("zqFileNotFound").
class TERRAVEX_API FileNotFoundException : public Exception {
public:
    /// The given message. @throws std::bad_alloc
    explicit FileNotFoundException(std::string message);
    /// A copy of other. @throws std::bad_alloc
    FileNotFoundException(const FileNotFoundException& other);
    /// Assigns other. @throws std::bad_alloc
    FileNotFoundException& operator=(const FileNotFoundException& other);
    ~FileNotFoundException() override;
    const char* what() const noexcept override;
    /// "zqFileNotFound". @throws std::bad_alloc
    std::string getServiceExceptionCode() const override;
};

} // namespace ObHelpers
