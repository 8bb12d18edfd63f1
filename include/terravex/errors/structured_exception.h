/// @file
/// Root of the exception family: a std::exception that also carries a
/// service-exception context for the host's error reports (subsystem and
/// message key for the message library, message parameters) and, for a
/// translated processor exception, its exception code and address.
#pragma once

#include <exception>

#include <terravex/export.h>
#include <terravex/platform/seh.h>

/// Root of every exception the library throws: Terravex::TransformationException
/// and ObHelpers::Exception derive from it, and a translated processor
/// exception is one itself. A host catches it (or std::exception) to get
/// what() and, through the message library, getReportText().
class TERRAVEX_API structured_exception : public std::exception {
public:
    /// An exception named name (what what() returns; copied, null is taken
    /// as the empty text). withDiagnostics: allocate a zero-filled 4096-byte
    /// diagnostic buffer. subsystem and messageKey must be texts of static
    /// lifetime (not copied). The parameters are copied only when
    /// copyParameters is true, the array is not null and the count is not 0;
    /// otherwise the exception has no parameters.
    /// @throws std::bad_alloc
    structured_exception(const char* name, bool withDiagnostics, const char* subsystem,
                         const char* messageKey, unsigned int parameterCount = 0,
                         const char* const* parameters = nullptr, bool copyParameters = false);
    /// A copy of other whose name is other's what() (through the virtual
    /// table), with its own diagnostic buffer and parameter copies.
    /// @throws std::bad_alloc
    structured_exception(const structured_exception& other);
    /// Assigns everything but the name; on failure this exception stays as it
    /// was.
    /// @throws std::bad_alloc
    structured_exception& operator=(const structured_exception& other);
    /// Releases the name, the diagnostic buffer and the parameter copies.
    ~structured_exception() override;

    /// The name given at construction; never null.
    const char* what() const noexcept override;
    /// The report text composed by the process-wide message handler from the
    /// message registered under getSubsystem()/getMessageKey(), with the
    /// parameters substituted; the handler's fallback message when none is
    /// registered. The text belongs to the message library.
    /// @throws std::bad_alloc
    virtual const char* getReportText() const;

    /// Replaces the parameters by copies of count texts from array (entries may
    /// be null); on failure the old parameters stay.
    /// @throws std::bad_alloc
    void setParameters(unsigned int count, const char* const* array);

    /// Win32 exception code of a translated processor exception, else 0.
    unsigned int getExceptionCode() const { return exceptionCode; }
    /// Faulting address of a translated processor exception, else null.
    void* getExceptionAddress() const { return exceptionAddress; }
    /// The diagnostic buffer (4096 bytes when requested at construction), or null.
    const char* getDiagnosticBuffer() const { return diagnosticBuffer; }
    /// Bytes of diagnostic text held in the buffer; the library writes none
    /// into it, so 0 unless a copied exception had some.
    unsigned int getDiagnosticLength() const { return diagnosticLength; }
    /// The subsystem under which the report's message is registered
    /// ("Terravex", "ObHelpers", "exception").
    const char* getSubsystem() const { return subsystem; }
    /// The key of the report's message within the subsystem.
    const char* getMessageKey() const { return messageKey; }
    /// Number of message parameters.
    unsigned int getParameterCount() const { return parameterCount; }
    /// Parameter index, or null when there is no such parameter (or it is null).
    const char* getParameter(unsigned int index) const;

    /// Size in bytes of the diagnostic buffer allocated for withDiagnostics.
    static constexpr unsigned int DIAGNOSTIC_BUFFER_SIZE = 4096;

protected:
    /// Code and faulting address of a processor exception.
    struct ProcessorException {
        unsigned int code; ///< Win32 exception code
        void* address;     ///< faulting address
    };
    /// A translated processor exception: subsystem "exception", key "default",
    /// no parameters. Used by the structured-exception translator, which
    /// throws the object built here (no copy, so the full diagnostic buffer
    /// reaches the handler).
    /// @throws std::bad_alloc
    structured_exception(const char* name, bool withDiagnostics, ProcessorException processor);
    /// The translator builds its exceptions with the protected constructor.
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
