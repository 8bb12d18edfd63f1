// The shared helpers' exceptions (subsystem "ObHelpers").
#include <terravex/obhelpers/Exception.h>

#include <utility>

#include "errors/MessageText.h"

namespace ObHelpers {

namespace {

// Every subclass files its message as parameter 0.
void setMessageParameter(Exception& exception) {
    // This runs from a subclass constructor's body, when the Exception part is already built and
    // the object counts as that subclass, so what() reaches the subclass's own override and yields
    // the finished message.
    const char* const parameter = exception.what();
    exception.setParameters(1, &parameter);
}

} // namespace

// The base class is initialised before the message member, so the message cannot be among the
// parameters handed on here. The subclasses below therefore pass a count of 0 with nullptr and
// file it afterwards. What is stored is the result of visibleControlBytes, not the text as the
// caller gave it.
Exception::Exception(const std::string& contextText, const char* messageKey, std::string message,
                     unsigned int parameterCount, const char* const* parameters,
                     bool copyParameters)
    : structured_exception("Exception", false, "ObHelpers", messageKey, parameterCount, parameters,
                           copyParameters),
      contextText(contextText), message(Terravex::errors::visibleControlBytes(std::move(message))) {
}

Exception::Exception(const Exception& other) = default;
Exception& Exception::operator=(const Exception& other) = default;
Exception::~Exception() = default;

UnexpectedException::UnexpectedException(std::string message)
    : Exception(std::string(), "UnexpectedException", std::move(message), 0, nullptr, false) {
    // Has to stay in the body: in the initialiser list the message would not be stored yet.
    setMessageParameter(*this);
}
UnexpectedException::UnexpectedException(const UnexpectedException& other) = default;
UnexpectedException& UnexpectedException::operator=(const UnexpectedException& other) = default;
UnexpectedException::~UnexpectedException() = default;
const char* UnexpectedException::what() const noexcept {
    return getMessageText().c_str();
}
std::string UnexpectedException::getServiceExceptionCode() const {
    return "zqUnexpectedException";
}

// readAxisOrderFile catches this type for a code cell that is not a number and throws
// Misconfigured with the file and line instead.
ConversionError::ConversionError(std::string message)
    : Exception(std::string(), "ConversionError", std::move(message), 0, nullptr, false) {
    setMessageParameter(*this);
}
ConversionError::ConversionError(const ConversionError& other) = default;
ConversionError& ConversionError::operator=(const ConversionError& other) = default;
ConversionError::~ConversionError() = default;
const char* ConversionError::what() const noexcept {
    // The pointer leads into the string that getMessageText() gives, so it must not be used after
    // that string is gone or changed.
    return getMessageText().c_str();
}
std::string ConversionError::getServiceExceptionCode() const {
    return "zqConversionError";
}

// Thrown by ensureFileInDirectory; Proj4CrsCreator::init turns it into Misconfigured, taking over
// the what() text unchanged.
FileNotFoundException::FileNotFoundException(std::string message)
    : Exception(std::string(), "FileNotFound", std::move(message), 0, nullptr, false) {
    setMessageParameter(*this);
}
FileNotFoundException::FileNotFoundException(const FileNotFoundException& other) = default;
FileNotFoundException&
FileNotFoundException::operator=(const FileNotFoundException& other) = default;
FileNotFoundException::~FileNotFoundException() = default;
const char* FileNotFoundException::what() const noexcept {
    return getMessageText().c_str();
}
std::string FileNotFoundException::getServiceExceptionCode() const {
    // Follows the message key "FileNotFound", not the class name, unlike the codes of the two
    // classes above, where key and class name are the same.
    return "zqFileNotFound";
}

} // namespace ObHelpers
