// Placeholder definitions; replaced by the PROJ environment.
#include <istream>
#include <stdexcept>
#include <terravex/crs/CrsCreator.h>
#include <terravex/projenv/AxisOrder.h>
namespace Terravex {
CsvRow::CsvRow(char s) : separator(s) {}
void CsvRow::readNextRow(std::istream&) {}
// An index at or past the number of cells throws std::out_of_range, through at().
const std::string& CsvRow::operator[](std::size_t i) const { return cells.at(i); }
CsvRowIterator::CsvRowIterator() : stream(nullptr) {}
CsvRowIterator::CsvRowIterator(std::istream& in) : stream(&in) {}
CsvRowIterator& CsvRowIterator::operator++() { return *this; }
CsvRowIterator CsvRowIterator::operator++(int) { return *this; }
// Any two iterators compare equal, so a loop that runs until it meets the end iterator makes no
// pass.
bool CsvRowIterator::operator==(const CsvRowIterator&) const { return true; }
void CsvRowIterator::advance() {}
void readAxisOrderFile(const std::string&) {}
// An empty optional means that no axis order is recorded for the code, which differs from a
// recorded false.
std::optional<bool> findEpsgAxisOrder(unsigned int) { return std::nullopt; }
void Proj4CrsCreator::init() {}
} // namespace Terravex
