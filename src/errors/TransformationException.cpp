// The library's own exceptions (subsystem "Terravex").
#include <terravex/errors/TransformationException.h>

#include <utility>

#include "errors/MessageText.h"

namespace Terravex {

namespace {

// The tabs come through visibleControlBytes unchanged, as it does not count a tab as hidden. The
// error code is appended directly, so the text must end with its own space.
const char* const FATAL_ERROR_TEXT = "An unknown fatal error occurred in the transformation "
                                     "subsystem. \t\t\tPlease report this bug! Error code: ";
const char* const REQUESTED_CRS = "The requested CRS ";

// Every subclass files its message as parameter 0.
void setMessageParameter(TransformationException& exception) {
    // Read back through what() rather than taken from the constructor's argument, so that
    // parameter 0 is the final text, with any added wording and with control bytes already
    // escaped. This works only in a constructor's body, once the base class has stored message.
    const char* const parameter = exception.what();
    exception.setParameters(1, &parameter);
}

} // namespace

// Escapes the message here, once for all subclasses, so text from outside such as a CRS name needs
// no treatment before it is passed in. A line break in it becomes the four characters \x0a. This
// constructor files no parameter itself; each subclass does so in its own body.
TransformationException::TransformationException(const std::string& contextText,
                                                 const char* messageKey, std::string message,
                                                 bool withDiagnostics)
    : structured_exception("TransformationException", withDiagnostics, "Terravex", messageKey),
      contextText(contextText), message(errors::visibleControlBytes(std::move(message))) {}

// A copy gets its own message string, so its what() does not depend on the life of the original.
TransformationException::TransformationException(const TransformationException& other) = default;
TransformationException&
TransformationException::operator=(const TransformationException& other) = default;
TransformationException::~TransformationException() = default;

// Escapes the new text just as the constructor does, so what() never shows a raw control byte
// other than a tab. Parameter 0 is not filed again here.
void TransformationException::setMessage(const std::string& message) {
    this->message = errors::visibleControlBytes(message);
}

// The pointer leads into message: setMessage, an assignment or the end of the object makes it
// invalid, so copy the text to keep it longer.
const char* TransformationException::what() const noexcept {
    return message.c_str();
}

// The fallback service code. A subclass that should be reported differently overrides it, as
// Misconfigured and the two CRS exceptions do below.
std::string TransformationException::getServiceExceptionCode() const {
    return "zqUnexpectedException";
}

// Delegates to the constructor below, so the text is put together and parameter 0 filed in one
// place.
FatalSubsystemError::FatalSubsystemError() : FatalSubsystemError(std::string()) {}
FatalSubsystemError::FatalSubsystemError(std::string errorCode)
    : TransformationException(std::string(), "FatalSubsystemError", FATAL_ERROR_TEXT + errorCode,
                              false) {
    setMessageParameter(*this);
}
FatalSubsystemError::FatalSubsystemError(const FatalSubsystemError& other) = default;
FatalSubsystemError& FatalSubsystemError::operator=(const FatalSubsystemError& other) = default;
FatalSubsystemError::~FatalSubsystemError() = default;

BBoxOutOfBounds::BBoxOutOfBounds() : BBoxOutOfBounds("BoundingBox: out of bounds!") {}
// The message is used as given, without an introduction; the default constructor supplies a fixed
// one.
BBoxOutOfBounds::BBoxOutOfBounds(std::string message)
    : TransformationException(std::string(), "BBoxOutOfBounds", std::move(message), false) {
    setMessageParameter(*this);
}
BBoxOutOfBounds::BBoxOutOfBounds(const BBoxOutOfBounds& other) = default;
BBoxOutOfBounds& BBoxOutOfBounds::operator=(const BBoxOutOfBounds& other) = default;
BBoxOutOfBounds::~BBoxOutOfBounds() = default;

Misconfigured::Misconfigured(std::string message)
    : TransformationException(std::string(), "Misconfigured", std::move(message), false) {
    setMessageParameter(*this);
}
Misconfigured::Misconfigured(const Misconfigured& other) = default;
Misconfigured& Misconfigured::operator=(const Misconfigured& other) = default;
Misconfigured::~Misconfigured() = default;
std::string Misconfigured::getServiceExceptionCode() const {
    return "zqConfigurationError";
}

TransExecException::TransExecException()
    : TransExecException("Transformation of coordinates failed") {}
// Unlike the other subclasses here, it passes true for withDiagnostics.
TransExecException::TransExecException(std::string message)
    : TransformationException(std::string(), "TransExecException", std::move(message), true) {
    setMessageParameter(*this);
}
TransExecException::TransExecException(const TransExecException& other) = default;
TransExecException& TransExecException::operator=(const TransExecException& other) = default;
TransExecException::~TransExecException() = default;

// Takes only the name of the CRS and builds the sentence around it: "EPSG:0" gives "The requested
// CRS EPSG:0 is not set up in the configuration". The key is that of CrsUnknownSyntaxOrAlias, so
// code that looks at keys sees both exceptions as one.
CrsNotConfigured::CrsNotConfigured(std::string crsText)
    : TransformationException(std::string(), "CrsUnknownSyntaxOrAlias",
                              REQUESTED_CRS + crsText + " is not set up in the configuration",
                              false) {
    setMessageParameter(*this);
}
CrsNotConfigured::CrsNotConfigured(const CrsNotConfigured& other) = default;
CrsNotConfigured& CrsNotConfigured::operator=(const CrsNotConfigured& other) = default;
CrsNotConfigured::~CrsNotConfigured() = default;
std::string CrsNotConfigured::getServiceExceptionCode() const {
    return "zqCrsUnavailable";
}

// As in CrsNotConfigured, the argument is the CRS name and not a full message; passing a whole
// sentence would nest it inside this one.
CrsUnknownSyntaxOrAlias::CrsUnknownSyntaxOrAlias(std::string crsText)
    : TransformationException(std::string(), "CrsUnknownSyntaxOrAlias",
                              REQUESTED_CRS + crsText +
                                  " is not available due to an unknown syntax or a missing "
                                  "identifier mapping",
                              false) {
    setMessageParameter(*this);
}
CrsUnknownSyntaxOrAlias::CrsUnknownSyntaxOrAlias(const CrsUnknownSyntaxOrAlias& other) = default;
CrsUnknownSyntaxOrAlias&
CrsUnknownSyntaxOrAlias::operator=(const CrsUnknownSyntaxOrAlias& other) = default;
CrsUnknownSyntaxOrAlias::~CrsUnknownSyntaxOrAlias() = default;
// The same code as for CrsNotConfigured: whoever reads only the service code learns that the CRS
// is unavailable, and the reason is in the message.
std::string CrsUnknownSyntaxOrAlias::getServiceExceptionCode() const {
    return "zqCrsUnavailable";
}

} // namespace Terravex
