#include "settings_ui/page_ident.h"

namespace settings::ui {

void register_page_meta_types()
{
    static const bool registered = [] {
        qRegisterMetaType<settings::ui::page_ident>("settings::ui::page_ident");
        qRegisterMetaType<settings::ui::page_actions>("settings::ui::page_actions");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace settings::ui
