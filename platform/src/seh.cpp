// The per-thread structured-exception translator slot.
#include <terravex/platform/seh.h>

namespace seh {

namespace {

thread_local Translator installedTranslator = nullptr;

} // namespace

// Handing back the replaced translator lets a caller restore it later; nullptr empties the slot.
Translator setTranslator(Translator translator) {
    const Translator previous = installedTranslator;
    installedTranslator = translator;
    return previous;
}

Translator currentTranslator() {
    return installedTranslator;
}

bool raise(unsigned int code, void* address) {
    const Translator translator = installedTranslator;
    if (translator == nullptr) {
        return false;
    }
    // Both structures live in this stack frame, so the pointers are valid only until the
    // translator returns or throws.
    ExceptionRecord record;
    record.exceptionCode = code;
    record.exceptionAddress = address;
    ExceptionPointers pointers;
    pointers.exceptionRecord = &record;
    translator(code, &pointers);
    // Same result as with an empty slot.
    return false;
}

} // namespace seh
