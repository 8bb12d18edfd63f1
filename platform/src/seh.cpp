// Placeholder; replaced by the translator-slot stand-in.
#include <terravex/platform/seh.h>
namespace seh {
Translator setTranslator(Translator) { return nullptr; }
Translator currentTranslator() { return nullptr; }
bool raise(unsigned int, void*) { return false; }
} // namespace seh
