#include "common/element.h"

namespace common {

element::element(int t)
    : type(t)
{
}

} // namespace common
