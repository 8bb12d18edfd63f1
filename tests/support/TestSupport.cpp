/*
 * Prepares process-wide state from the fixture directory: the PROJ search path and a published
 * table of axis orders, which the fixture class sets before each of its tests. PROJ strings are
 * read directly from the text file instead, without touching that state.
 */
#include "support/TestSupport.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "crs/ProjAdapter.h"
#include "process/ProcessState.h"

namespace Terravex {
namespace test {

std::string dataDir() {
    return TERRAVEX_TEST_DATA_DIR;
}
std::string projFixtureDir() {
    return dataDir() + "/proj";
}

void useProjFixture() {
    projadapter::setSearchPath(projFixtureDir());
}

void loadFixtureAxisOrders() {
    const std::string path = projFixtureDir() + "/epsg-axisorder.csv";
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    // Starts from a copy of the current table; emplace below keeps the value of a code already in
    // it.
    process::AxisOrderMap orders = process::axisOrders();
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t separator = line.find(';');
        if (separator == std::string::npos) {
            continue;
        }
        const unsigned int code = static_cast<unsigned int>(std::stoul(line.substr(0, separator)));
        // Two characters suffice: "4326;en" stores true for 4326, any other order false, and a
        // trailing carriage return is ignored.
        const std::string order = line.substr(separator + 1, 2);
        orders.emplace(code, order == "en");
    }
    setAxisOrders(orders);
}

void setAxisOrders(const std::map<unsigned int, bool>& orders) {
    process::publishAxisOrders(std::make_shared<const process::AxisOrderMap>(orders));
}

std::string fixtureProjString(unsigned int code) {
    std::ifstream in(projFixtureDir() + "/epsg");
    const std::string key = "<" + std::to_string(code) + ">";
    std::string line;
    while (std::getline(in, line)) {
        // The key includes the closing bracket, so 432 does not match "<4326>".
        if (line.compare(0, key.size(), key) != 0) {
            continue;
        }
        std::string text = line.substr(key.size());
        // "<4326> +proj=longlat <>" yields "+proj=longlat" once the terminator and outer blanks
        // are cut.
        const std::size_t end = text.rfind("<>");
        if (end != std::string::npos) {
            text.erase(end);
        }
        const std::size_t first = text.find_first_not_of(' ');
        const std::size_t last = text.find_last_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    }
    return std::string();
}

void ProjFixtureTest::SetUp() {
    useProjFixture();
    loadFixtureAxisOrders();
}

} // namespace test
} // namespace Terravex
