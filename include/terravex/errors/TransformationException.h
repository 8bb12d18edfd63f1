/// @file
/// The library's own exceptions. Every failure of a Terravex operation is
/// thrown as one of these (or as an ObHelpers exception from the conversions);
/// what() gives the message and getServiceExceptionCode() the OGC
/// service-exception code for the host's error report.
#pragma once

#include <string>

#include <terravex/errors/structured_exception.h>
#include <terravex/export.h>

namespace Terravex {

/// Base of the library's exceptions (subsystem "Terravex"); the message is
/// also the exception's parameter 0 in the subclasses. Control bytes of a
/// message but tabs are kept written visibly (`\x00`, `\x0a`), so that what()
/// holds the whole message on one line.
class TERRAVEX_API TransformationException : public structured_exception {
public:
    /// An exception with message (control bytes written visibly) filed under
    /// messageKey of subsystem "Terravex"; contextText is kept for the host.
    /// withDiagnostics allocates the 4096-byte diagnostic buffer.
    /// @throws std::bad_alloc
    TransformationException(const std::string& contextText, const char* messageKey,
                            std::string message, bool withDiagnostics);
    /// A copy of other. @throws std::bad_alloc
    TransformationException(const TransformationException& other);
    /// Assigns other. @throws std::bad_alloc
    TransformationException& operator=(const TransformationException& other);
    ~TransformationException() override;

    /// Replaces the message that what() returns; the parameters are kept.
    /// @throws std::bad_alloc
    void setMessage(const std::string& message);
    /// The message; never null.
    const char* what() const noexcept override;
    /// The OGC service-exception code for the host's error report:
    /// "zqUnexpectedException" unless a subclass says otherwise.
    /// @throws std::bad_alloc
    virtual std::string getServiceExceptionCode() const;

    /// The context text given at construction (empty in the subclasses).
    const std::string& getContextText() const { return contextText; }

private:
    std::string contextText;
    std::string message;
};

/// An internal error ("zqUnexpectedException"); the message is a fixed text
/// followed by the error code.
class TERRAVEX_API FatalSubsystemError : public TransformationException {
public:
    /// The fixed text without an error code. @throws std::bad_alloc
    FatalSubsystemError();
    /// The fixed text followed by errorCode. @throws std::bad_alloc
    explicit FatalSubsystemError(std::string errorCode);
    /// A copy of other. @throws std::bad_alloc
    FatalSubsystemError(const FatalSubsystemError& other);
    /// Assigns other. @throws std::bad_alloc
    FatalSubsystemError& operator=(const FatalSubsystemError& other);
    ~FatalSubsystemError() override;
};

/// Offered to hosts for bounding-box checks ("zqUnexpectedException"); not
/// thrown by the library.
class TERRAVEX_API BBoxOutOfBounds : public TransformationException {
public:
    /// The message "BoundingBox: out of bounds!". @throws std::bad_alloc
    BBoxOutOfBounds();
    /// The given message. @throws std::bad_alloc
    explicit BBoxOutOfBounds(std::string message);
    /// A copy of other. @throws std::bad_alloc
    BBoxOutOfBounds(const BBoxOutOfBounds& other);
    /// Assigns other. @throws std::bad_alloc
    BBoxOutOfBounds& operator=(const BBoxOutOfBounds& other);
    ~BBoxOutOfBounds() override;
};

/// A configuration, PROJ directory or PROJ definition problem
/// ("zqConfigurationError").
class TERRAVEX_API Misconfigured : public TransformationException {
public:
    /// The given message. @throws std::bad_alloc
    explicit Misconfigured(std::string message);
    /// A copy of other. @throws std::bad_alloc
    Misconfigured(const Misconfigured& other);
    /// Assigns other. @throws std::bad_alloc
    Misconfigured& operator=(const Misconfigured& other);
    ~Misconfigured() override;
    /// "zqConfigurationError". @throws std::bad_alloc
    std::string getServiceExceptionCode() const override;
};

/// PROJ could not transform a point ("zqUnexpectedException"); carries a
/// diagnostic buffer.
class TERRAVEX_API TransExecException : public TransformationException {
public:
    /// The message "Transformation of coordinates failed". @throws std::bad_alloc
    TransExecException();
    /// The given message, PROJ's error text as a rule. @throws std::bad_alloc
    explicit TransExecException(std::string message);
    /// A copy of other. @throws std::bad_alloc
    TransExecException(const TransExecException& other);
    /// Assigns other. @throws std::bad_alloc
    TransExecException& operator=(const TransExecException& other);
    ~TransExecException() override;
};

/// A CRS the configuration does not offer ("zqCrsUnavailable").
class TERRAVEX_API CrsNotConfigured : public TransformationException {
public:
    /// "The requested CRS " + crsText + " is not set up in the configuration".
    /// @throws std::bad_alloc
    explicit CrsNotConfigured(std::string crsText);
    /// A copy of other. @throws std::bad_alloc
    CrsNotConfigured(const CrsNotConfigured& other);
    /// Assigns other. @throws std::bad_alloc
    CrsNotConfigured& operator=(const CrsNotConfigured& other);
    ~CrsNotConfigured() override;
    /// "zqCrsUnavailable". @throws std::bad_alloc
    std::string getServiceExceptionCode() const override;
};

/// A CRS text of no known syntax and no configured name ("zqCrsUnavailable").
class TERRAVEX_API CrsUnknownSyntaxOrAlias : public TransformationException {
public:
    /// "The requested CRS " + crsText + " is not available due to an unknown
    /// syntax or a missing identifier mapping". @throws std::bad_alloc
    explicit CrsUnknownSyntaxOrAlias(std::string crsText);
    /// A copy of other. @throws std::bad_alloc
    CrsUnknownSyntaxOrAlias(const CrsUnknownSyntaxOrAlias& other);
    /// Assigns other. @throws std::bad_alloc
    CrsUnknownSyntaxOrAlias& operator=(const CrsUnknownSyntaxOrAlias& other);
    ~CrsUnknownSyntaxOrAlias() override;
    /// "zqCrsUnavailable". @throws std::bad_alloc
    std::string getServiceExceptionCode() const override;
};

} // namespace Terravex
