// The shared helpers' exceptions (subsystem "ObHelpers"): conversion errors,
// unexpected internal errors and missing files.
#pragma once

#include <string>

#include <terravex/errors/structured_exception.h>
#include <terravex/export.h>

namespace ObHelpers {

// Abstract base of the helpers' exceptions. Control bytes of a message but
// tabs are kept written visibly ("\x00", "\x0a"), so that what() holds the
// whole message on one line.
class TERRAVEX_API Exception : public structured_exception {
public:
    Exception(const std::string& contextText, const char* messageKey, std::string message,
              unsigned int parameterCount, const char* const* parameters, bool copyParameters);
    Exception(const Exception& other);
    Exception& operator=(const Exception& other);
    ~Exception() override;

    const char* what() const noexcept override = 0;
    virtual std::string getServiceExceptionCode() const = 0;

    const std::string& getContextText() const { return contextText; }

protected:
    const std::string& getMessageText() const { return message; }

private:
    std::string contextText;
    std::string message;
};

// An internal error ("zqUnexpectedException").
class TERRAVEX_API UnexpectedException : public Exception {
public:
    explicit UnexpectedException(std::string message);
    UnexpectedException(const UnexpectedException& other);
    UnexpectedException& operator=(const UnexpectedException& other);
    ~UnexpectedException() override;
    const char* what() const noexcept override;
    std::string getServiceExceptionCode() const override;
};

// A text that is not a number of the expected kind ("zqConversionError").
class TERRAVEX_API ConversionError : public Exception {
public:
    explicit ConversionError(std::string message);
    ConversionError(const ConversionError& other);
    ConversionError& operator=(const ConversionError& other);
    ~ConversionError() override;
    const char* what() const noexcept override;
    std::string getServiceExceptionCode() const override;
};

// A file that should exist does not ("zqFileNotFound").
class TERRAVEX_API FileNotFoundException : public Exception {
public:
    explicit FileNotFoundException(std::string message);
    FileNotFoundException(const FileNotFoundException& other);
    FileNotFoundException& operator=(const FileNotFoundException& other);
    ~FileNotFoundException() override;
    const char* what() const noexcept override;
    std::string getServiceExceptionCode() const override;
};

} // namespace ObHelpers
