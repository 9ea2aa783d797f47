#include "core/utils/json_serializable.h"

namespace utils::json {

serializable::~serializable() = default;

} // namespace utils::json
