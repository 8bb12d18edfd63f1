// Root of the exception family: a std::exception that also carries a
// service-exception context for the host's error reports (subsystem and
// message key for the message library, message parameters) and, for a
// translated processor exception, its exception code and address.
#pragma once

#include <exception>

#include <terravex/export.h>
#include <terravex/platform/seh.h>

class TERRAVEX_API structured_exception : public std::exception {
public:
    // name: what what() returns (copied). withDiagnostics: allocate a zero-filled
    // 4096-byte diagnostic buffer. subsystem and messageKey must be texts of
    // static lifetime (not copied). The parameters are copied only when
    // copyParameters is true, the array is not null and the count is not 0.
    // Throws std::bad_alloc.
    structured_exception(const char* name, bool withDiagnostics, const char* subsystem,
                         const char* messageKey, unsigned int parameterCount = 0,
                         const char* const* parameters = nullptr, bool copyParameters = false);
    // The copy's name is the source's what() (through the virtual table).
    structured_exception(const structured_exception& other);
    // Does not assign the name.
    structured_exception& operator=(const structured_exception& other);
    ~structured_exception() override;

    const char* what() const noexcept override;
    // The report text composed by the process-wide message handler from the
    // message registered under getSubsystem()/getMessageKey(), with the
    // parameters substituted; the handler's fallback message when none is
    // registered. The text belongs to the message library.
    virtual const char* getReportText() const;

    // Replaces the parameters by copies of count texts from array (entries may
    // be null). Throws std::bad_alloc.
    void setParameters(unsigned int count, const char* const* array);

    // Win32 exception code of a translated processor exception, else 0.
    unsigned int getExceptionCode() const { return exceptionCode; }
    // Faulting address of a translated processor exception, else null.
    void* getExceptionAddress() const { return exceptionAddress; }
    // The diagnostic buffer (4096 bytes when requested at construction), or null.
    const char* getDiagnosticBuffer() const { return diagnosticBuffer; }
    unsigned int getDiagnosticLength() const { return diagnosticLength; }
    const char* getSubsystem() const { return subsystem; }
    const char* getMessageKey() const { return messageKey; }
    unsigned int getParameterCount() const { return parameterCount; }
    // Parameter index, or null when there is no such parameter (or it is null).
    const char* getParameter(unsigned int index) const;

    // Size of the diagnostic buffer allocated for withDiagnostics.
    static constexpr unsigned int DIAGNOSTIC_BUFFER_SIZE = 4096;

protected:
    // Code and faulting address of a processor exception.
    struct ProcessorException {
        unsigned int code;
        void* address;
    };
    // A translated processor exception: subsystem "exception", key "default",
    // no parameters. Used by the structured-exception translator, which
    // throws the object built here (no copy, so the full diagnostic buffer
    // reaches the handler). Throws std::bad_alloc.
    structured_exception(const char* name, bool withDiagnostics, ProcessorException processor);
    friend TERRAVEX_API void translateStructuredException(unsigned int code,
                                                          seh::ExceptionPointers* pointers);

private:
    void copyParametersIn();
    void releaseParameters();

    char* name;
    void* exceptionAddress;
    unsigned int exceptionCode;
    char* diagnosticBuffer;
    unsigned int diagnosticLength;
    const char* subsystem;
    const char* messageKey;
    unsigned int parameterCount;
    const char* const* parameterSource;
    char** parameters;
    bool copyParameters;
};
