// The engineering menu's title row: the program's version, the quick buttons that
// the debug settings list (engineering_menu.quick_buttons, read once) and the
// button of the application-parameters window.
#pragma once

#include "debug/engineering_menu.h"

#include <QtWidgets/QWidgetAction>

namespace settings {
class manager;
}

class VEngineeringMenuTitle : public QWidgetAction
{
    Q_OBJECT

public:
    explicit VEngineeringMenuTitle(QObject* parent, settings::manager* settings = nullptr);

signals:
    void button_clicked(utils::engineering_menu::actions action);

public slots:
    void title_btn_clicked();
};
