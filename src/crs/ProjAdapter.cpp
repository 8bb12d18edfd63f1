// Placeholder; replaced by the PROJ adapter.
#include "crs/ProjAdapter.h"
namespace Terravex { namespace projadapter {
int setSearchPath(const std::string&) { return 0; }
int lastErrorNumber() { return 0; }
void clearErrorNumber() {}
std::string errorText(int) { return {}; }
void* createDefinition(unsigned int) { return nullptr; }
bool isLatLong(const void*) { return false; }
int transform(const void*, const void*, double&, double&, double*) { return 0; }
}} // namespace Terravex::projadapter
