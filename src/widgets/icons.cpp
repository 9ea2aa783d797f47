#include "widgets/icons.h"

static void load_svg_resource()
{
    Q_INIT_RESOURCE(svg);
}

namespace widgets {

void init_icons()
{
    static const bool loaded = [] {
        load_svg_resource();
        return true;
    }();
    Q_UNUSED(loaded)
}

} // namespace widgets
