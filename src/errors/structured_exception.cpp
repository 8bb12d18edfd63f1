// The root of the exception family: owned name, optional diagnostic buffer
// and owned copies of the message parameters.
#include <terravex/errors/structured_exception.h>

#include <cstring>
#include <mutex>
#include <new>

#include <terravex/platform/parla.h>

#include "process/ProcessState.h"

namespace {

// A new copy of text including its terminating zero; null stays null.
char* duplicateText(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

// A new zero-filled buffer of length + 1 bytes holding source's text up to
// its terminating zero, at most length bytes of it. Every buffer of the
// family holds at least length + 1 bytes, so the source is read in bounds.
char* duplicateDiagnostics(const char* source, unsigned int length) {
    if (source == nullptr) {
        return nullptr;
    }
    const std::size_t size = static_cast<std::size_t>(length) + 1;
    char* copy = new char[size]();
    std::memcpy(copy, source, strnlen(source, length));
    return copy;
}

// Releases count owned texts and then the array.
void releaseTexts(char** texts, unsigned int count) {
    if (texts == nullptr) {
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        delete[] texts[i];
    }
    delete[] texts;
}

// New copies of count texts of source (null entries stay null); on an
// allocation failure the copies made so far are released.
char** duplicateTexts(const char* const* source, unsigned int count) {
    char** copies = new char*[count]();
    try {
        for (unsigned int i = 0; i < count; ++i) {
            copies[i] = duplicateText(source[i]);
        }
    } catch (...) {
        releaseTexts(copies, count);
        throw;
    }
    return copies;
}

} // namespace

structured_exception::structured_exception(const char* name, bool withDiagnostics,
                                           const char* subsystem, const char* messageKey,
                                           unsigned int parameterCount,
                                           const char* const* parameters, bool copyParameters)
    : name(duplicateText(name != nullptr ? name : "")), exceptionAddress(nullptr), exceptionCode(0),
      diagnosticBuffer(nullptr), diagnosticLength(0), subsystem(subsystem), messageKey(messageKey),
      parameterCount(parameterCount), parameterSource(parameters), parameters(nullptr),
      copyParameters(copyParameters) {
    try {
        if (withDiagnostics) {
            diagnosticBuffer = new char[DIAGNOSTIC_BUFFER_SIZE]();
        }
        copyParametersIn();
    } catch (...) {
        delete[] diagnosticBuffer;
        delete[] this->name;
        throw;
    }
}

structured_exception::structured_exception(const char* name, bool withDiagnostics,
                                           ProcessorException processor)
    : structured_exception(name, withDiagnostics, "exception", "default") {
    exceptionCode = processor.code;
    exceptionAddress = processor.address;
}

structured_exception::structured_exception(const structured_exception& other)
    : std::exception(other), name(duplicateText(other.what() != nullptr ? other.what() : "")),
      exceptionAddress(other.exceptionAddress), exceptionCode(other.exceptionCode),
      diagnosticBuffer(nullptr), diagnosticLength(other.diagnosticLength),
      subsystem(other.subsystem), messageKey(other.messageKey),
      parameterCount(other.parameterCount), parameterSource(other.parameters), parameters(nullptr),
      copyParameters(other.copyParameters) {
    try {
        diagnosticBuffer = duplicateDiagnostics(other.diagnosticBuffer, other.diagnosticLength);
        copyParametersIn();
    } catch (...) {
        delete[] diagnosticBuffer;
        delete[] name;
        throw;
    }
}

structured_exception& structured_exception::operator=(const structured_exception& other) {
    if (this == &other) {
        return *this;
    }
    // Everything new is acquired before anything old is released, so a
    // failed assignment leaves the target as it was.
    char* newBuffer = duplicateDiagnostics(other.diagnosticBuffer, other.diagnosticLength);
    const bool haveParameters =
        other.copyParameters && other.parameterCount != 0 && other.parameters != nullptr;
    char** newParameters = nullptr;
    try {
        if (haveParameters) {
            newParameters = duplicateTexts(other.parameters, other.parameterCount);
        }
    } catch (...) {
        delete[] newBuffer;
        throw;
    }

    delete[] diagnosticBuffer;
    releaseParameters();

    std::exception::operator=(other);
    exceptionAddress = other.exceptionAddress;
    exceptionCode = other.exceptionCode;
    diagnosticBuffer = newBuffer;
    diagnosticLength = other.diagnosticLength;
    subsystem = other.subsystem;
    messageKey = other.messageKey;
    parameterSource = nullptr;
    parameters = newParameters;
    parameterCount = haveParameters ? other.parameterCount : 0;
    copyParameters = haveParameters;
    return *this;
}

structured_exception::~structured_exception() {
    delete[] diagnosticBuffer;
    releaseParameters();
    delete[] name;
}

const char* structured_exception::what() const noexcept {
    return name;
}

const char* structured_exception::getReportText() const {
    // The text returned is the calling thread's own copy, valid after the
    // lock is released.
    const std::lock_guard<std::mutex> lock(Terravex::process::reportTextLock);
    parla::Message* message = parla::MessageHandler::object()->lookupMessage(subsystem, messageKey);
    if (message == nullptr) {
        return parla::MessageHandler::object()->fallbackMessage()->getMessage();
    }
    for (unsigned int i = 0; i < parameterCount; ++i) {
        message->substitute(i, parameters[i]);
    }
    return message->getMessage();
}

void structured_exception::setParameters(unsigned int count, const char* const* array) {
    // The new copies are made before the old ones are released, so a failed
    // call leaves the parameters as they were.
    const bool haveParameters = count != 0 && array != nullptr;
    char** newParameters = haveParameters ? duplicateTexts(array, count) : nullptr;
    releaseParameters();
    parameterSource = nullptr;
    parameters = newParameters;
    parameterCount = haveParameters ? count : 0;
    copyParameters = haveParameters;
}

const char* structured_exception::getParameter(unsigned int index) const {
    if (parameters == nullptr || index >= parameterCount) {
        return nullptr;
    }
    return parameters[index];
}

void structured_exception::copyParametersIn() {
    const char* const* source = parameterSource;
    parameterSource = nullptr;
    parameters = nullptr;
    if (parameterCount == 0 || source == nullptr || !copyParameters) {
        parameterCount = 0;
        copyParameters = false;
        return;
    }
    try {
        parameters = duplicateTexts(source, parameterCount);
    } catch (...) {
        // Nothing was kept: the exception stays without parameters.
        parameterCount = 0;
        copyParameters = false;
        throw;
    }
}

void structured_exception::releaseParameters() {
    if (copyParameters && parameters != nullptr) {
        releaseTexts(parameters, parameterCount);
    }
    parameters = nullptr;
}
