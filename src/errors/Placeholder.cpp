// Placeholder definitions; replaced by the exception family.
#include <stdexcept>
#include <terravex/errors/BBoxType.h>
#include <terravex/errors/StructuredExceptionTranslator.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>
// Keeps only the subsystem and the message key. The name, the flags and the parameter list are
// dropped, so the n, p and cp that ObHelpers::Exception hands down have no effect with this
// constructor.
structured_exception::structured_exception(const char*, bool, const char* s, const char* k, unsigned int,
                                           const char* const*, bool)
    : name(nullptr), exceptionAddress(nullptr), exceptionCode(0), diagnosticBuffer(nullptr),
      diagnosticLength(0), subsystem(s), messageKey(k), parameterCount(0), parameterSource(nullptr),
      parameters(nullptr), copyParameters(false) {}
// Takes the subsystem and key from o and starts every other field at null, zero or false, as the
// constructor above does. The message text is not held here; the derived classes copy their own.
structured_exception::structured_exception(const structured_exception& o) : std::exception(o), name(nullptr), exceptionAddress(nullptr), exceptionCode(0), diagnosticBuffer(nullptr),
      diagnosticLength(0), subsystem(o.subsystem), messageKey(o.messageKey), parameterCount(0), parameterSource(nullptr),
      parameters(nullptr), copyParameters(false) {}
// Leaves the target's subsystem and key as they were. The defaulted assignments of the derived
// classes call this first and then copy the fields they add themselves.
structured_exception& structured_exception::operator=(const structured_exception&) { return *this; }
structured_exception::~structured_exception() = default;
const char* structured_exception::what() const noexcept { return ""; }
const char* structured_exception::getReportText() const { return ""; }
// Stores nothing, which fits getParameter below: it answers null for whatever index it is asked,
// so a caller has to check before using the result as text.
void structured_exception::setParameters(unsigned int, const char* const*) {}
const char* structured_exception::getParameter(unsigned int) const { return nullptr; }
void structured_exception::setProcessorException(unsigned int, void*) {}
// Returns normally for each code instead of throwing, so a caller cannot count on control leaving
// here by an exception.
void translateStructuredException(unsigned int, seh::ExceptionPointers*) {}
namespace Terravex {
// This function, translateStructuredException, the BBoxType destructor and the
// TransformationException family are also defined in the other sources of this directory. None of
// them is inline, so a program can link either this file or those sources, not both.
std::string structuredExceptionName(unsigned int) { return {}; }
BBoxType::~BBoxType() = default;
// Keeps m exactly as given, control bytes included; setMessage does the same. The exception name
// handed to the base is the same for all subclasses, which differ in their key k.
TransformationException::TransformationException(const std::string& c, const char* k, std::string m, bool d)
    : structured_exception("TransformationException", d, "Terravex", k), contextText(c), message(std::move(m)) {}
TransformationException::TransformationException(const TransformationException&) = default;
TransformationException& TransformationException::operator=(const TransformationException&) = default;
TransformationException::~TransformationException() = default;
void TransformationException::setMessage(const std::string& m) { message = m; }
// The pointer leads into message, so it is good only until setMessage, an assignment or the end of
// the object.
const char* TransformationException::what() const noexcept { return message.c_str(); }
// The answer for subclasses without one of their own; Misconfigured and the two CRS exceptions
// override it.
std::string TransformationException::getServiceExceptionCode() const { return "zqUnexpectedException"; }
// Writes the copy constructor, copy assignment and destructor of class C as defaulted. Each use
// has to stand in the namespace of C, after the class has been declared.
#define TV_PLACEHOLDER(C, K)                                                                        \
    C::C(const C&) = default;                                                                      \
    C& C::operator=(const C&) = default;                                                           \
    C::~C() = default;
FatalSubsystemError::FatalSubsystemError() : FatalSubsystemError(std::string()) {}
// Here m is the whole message; no introductory text is put before it.
FatalSubsystemError::FatalSubsystemError(std::string m) : TransformationException("", "FatalSubsystemError", m, false) {}
TV_PLACEHOLDER(FatalSubsystemError, x)
BBoxOutOfBounds::BBoxOutOfBounds() : BBoxOutOfBounds("BoundingBox: out of bounds!") {}
BBoxOutOfBounds::BBoxOutOfBounds(std::string m) : TransformationException("", "BBoxOutOfBounds", m, false) {}
TV_PLACEHOLDER(BBoxOutOfBounds, x)
Misconfigured::Misconfigured(std::string m) : TransformationException("", "Misconfigured", m, false) {}
TV_PLACEHOLDER(Misconfigured, x)
std::string Misconfigured::getServiceExceptionCode() const { return "zqConfigurationError"; }
TransExecException::TransExecException() : TransExecException("Transformation of coordinates failed") {}
// The one subclass that passes true for the diagnostics flag d.
TransExecException::TransExecException(std::string m) : TransformationException("", "TransExecException", m, true) {}
TV_PLACEHOLDER(TransExecException, x)
CrsNotConfigured::CrsNotConfigured(std::string m) : TransformationException("", "CrsUnknownSyntaxOrAlias", "The requested CRS " + m + " is not set up in the configuration", false) {}
TV_PLACEHOLDER(CrsNotConfigured, x)
std::string CrsNotConfigured::getServiceExceptionCode() const { return "zqCrsUnavailable"; }
// Shares both its key and its service code with CrsNotConfigured, so only the type and the text
// tell the two apart. With m "EPSG:0" the text starts "The requested CRS EPSG:0 is not available".
CrsUnknownSyntaxOrAlias::CrsUnknownSyntaxOrAlias(std::string m) : TransformationException("", "CrsUnknownSyntaxOrAlias", "The requested CRS " + m + " is not available due to an unknown syntax or a missing identifier mapping", false) {}
TV_PLACEHOLDER(CrsUnknownSyntaxOrAlias, x)
std::string CrsUnknownSyntaxOrAlias::getServiceExceptionCode() const { return "zqCrsUnavailable"; }
} // namespace Terravex
namespace ObHelpers {
Exception::Exception(const std::string& c, const char* k, std::string m, unsigned int n, const char* const* p, bool cp)
    : structured_exception("Exception", false, "ObHelpers", k, n, p, cp), contextText(c), message(std::move(m)) {}
Exception::Exception(const Exception&) = default;
Exception& Exception::operator=(const Exception&) = default;
Exception::~Exception() = default;
// Writes all the members a simple ObHelpers exception needs: K becomes the message key, CODE the
// service code, and the parameter list is passed as empty.
#define OB_PLACEHOLDER(C, K, CODE)                                                                  \
    C::C(std::string m) : Exception("", K, std::move(m), 0, nullptr, false) {}                      \
    C::C(const C&) = default;                                                                      \
    C& C::operator=(const C&) = default;                                                           \
    C::~C() = default;                                                                             \
    const char* C::what() const noexcept { return getMessageText().c_str(); }                      \
    std::string C::getServiceExceptionCode() const { return CODE; }
// The key is given apart from the class name because the two can differ: FileNotFoundException has
// the key "FileNotFound".
OB_PLACEHOLDER(UnexpectedException, "UnexpectedException", "zqUnexpectedException")
OB_PLACEHOLDER(ConversionError, "ConversionError", "zqConversionError")
OB_PLACEHOLDER(FileNotFoundException, "FileNotFound", "zqFileNotFound")
} // namespace ObHelpers
