// The library's own exceptions. Every failure of a Terravex operation is
// thrown as one of these (or as an ObHelpers exception from the conversions);
// what() gives the message and getServiceExceptionCode() the OGC
// service-exception code for the host's error report.
#pragma once

#include <string>

#include <terravex/errors/structured_exception.h>
#include <terravex/export.h>

namespace Terravex {

// Base of the library's exceptions (subsystem "Terravex"); the message is
// also the exception's parameter 0 in the subclasses. Control bytes of a
// message but tabs are kept written visibly ("\x00", "\x0a"), so that what()
// holds the whole message on one line.
class TERRAVEX_API TransformationException : public structured_exception {
public:
    TransformationException(const std::string& contextText, const char* messageKey,
                            std::string message, bool withDiagnostics);
    TransformationException(const TransformationException& other);
    TransformationException& operator=(const TransformationException& other);
    ~TransformationException() override;

    // Replaces the message that what() returns; the parameters are kept.
    void setMessage(const std::string& message);
    const char* what() const noexcept override;
    // "zqUnexpectedException" unless a subclass says otherwise.
    virtual std::string getServiceExceptionCode() const;

    const std::string& getContextText() const { return contextText; }

private:
    std::string contextText;
    std::string message;
};

// An internal error; the message is a fixed text followed by the error code.
class TERRAVEX_API FatalSubsystemError : public TransformationException {
public:
    FatalSubsystemError();
    explicit FatalSubsystemError(std::string errorCode);
    FatalSubsystemError(const FatalSubsystemError& other);
    FatalSubsystemError& operator=(const FatalSubsystemError& other);
    ~FatalSubsystemError() override;
};

// Offered to hosts for bounding-box checks; not thrown by the library.
class TERRAVEX_API BBoxOutOfBounds : public TransformationException {
public:
    BBoxOutOfBounds();
    explicit BBoxOutOfBounds(std::string message);
    BBoxOutOfBounds(const BBoxOutOfBounds& other);
    BBoxOutOfBounds& operator=(const BBoxOutOfBounds& other);
    ~BBoxOutOfBounds() override;
};

// A configuration, PROJ directory or PROJ definition problem
// ("zqConfigurationError").
class TERRAVEX_API Misconfigured : public TransformationException {
public:
    explicit Misconfigured(std::string message);
    Misconfigured(const Misconfigured& other);
    Misconfigured& operator=(const Misconfigured& other);
    ~Misconfigured() override;
    std::string getServiceExceptionCode() const override;
};

// PROJ could not transform a point; carries a diagnostic buffer.
class TERRAVEX_API TransExecException : public TransformationException {
public:
    TransExecException();
    explicit TransExecException(std::string message);
    TransExecException(const TransExecException& other);
    TransExecException& operator=(const TransExecException& other);
    ~TransExecException() override;
};

// A CRS the configuration does not offer ("zqCrsUnavailable").
class TERRAVEX_API CrsNotConfigured : public TransformationException {
public:
    explicit CrsNotConfigured(std::string crsText);
    CrsNotConfigured(const CrsNotConfigured& other);
    CrsNotConfigured& operator=(const CrsNotConfigured& other);
    ~CrsNotConfigured() override;
    std::string getServiceExceptionCode() const override;
};

// A CRS text of no known syntax and no configured name ("zqCrsUnavailable").
class TERRAVEX_API CrsUnknownSyntaxOrAlias : public TransformationException {
public:
    explicit CrsUnknownSyntaxOrAlias(std::string crsText);
    CrsUnknownSyntaxOrAlias(const CrsUnknownSyntaxOrAlias& other);
    CrsUnknownSyntaxOrAlias& operator=(const CrsUnknownSyntaxOrAlias& other);
    ~CrsUnknownSyntaxOrAlias() override;
    std::string getServiceExceptionCode() const override;
};

} // namespace Terravex
