#include "support/TestSupport.h"

namespace Terravex {
namespace test {

std::string dataDir() { return TERRAVEX_TEST_DATA_DIR; }
std::string projFixtureDir() { return dataDir() + "/proj"; }

} // namespace test
} // namespace Terravex
