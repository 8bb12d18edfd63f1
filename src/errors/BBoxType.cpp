// The abstract bounding-box type has no behaviour; its destructor anchors the
// exported virtual table.
#include <terravex/errors/BBoxType.h>

namespace Terravex {

BBoxType::~BBoxType() = default;

} // namespace Terravex
