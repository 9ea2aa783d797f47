#include "debug/VEngineeringMenuTitle.h"

#include "core/utils/app_version.h"
#include "core/utils/widgets.h"
#include "settings/manager.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QToolButton>

namespace {

constexpr int icon_side = 24;
// The version line on the menu's dark background (#15181c): the style's blue accent,
// 5.3:1, where the darker blue of old all but vanished.
constexpr const char* version_color = "#3d8fe0";

QToolButton* make_button(QWidget* body, const QIcon& icon, const QString& tip,
                         utils::engineering_menu::actions action)
{
    auto* button = new QToolButton(body);
    button->setIcon(icon);
    button->setIconSize(QSize(icon_side, icon_side));
    button->setToolTip(tip);
    button->setProperty("action", QVariant::fromValue(action));
    return button;
}

} // namespace

VEngineeringMenuTitle::VEngineeringMenuTitle(QObject* parent, settings::manager* settings)
    : QWidgetAction(parent)
{
    using menu = utils::engineering_menu;
    if (!settings)
        settings = settings::manager::instance();

    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("body"));
    auto* column = new QVBoxLayout(body);
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);

    auto* label = new QLabel(body);
    label->setText(tr("<img src=':svg/build.svg' style='float: left;'><div style='margin-left: 32px;'>"
                      "<div style='color: white;'>Инженерное меню</div>"
                      "<div style='margin-top: 4px; color: %4;'>Версия ПО: %1 %2 %3</div></div>")
                       .arg(utils::app_version(), QString::number(utils::app_build()), utils::app_branch(),
                            QLatin1String(version_color)));
    column->addWidget(label, 1);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(4, 4, 4, 4);
    column->addLayout(row);

    const QStringList names = settings->debug_settings().engineering_menu.quick_buttons;
    for (const QString& name : names) {
        if (name == QLatin1String("---")) {
            row->addSpacerItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
            continue;
        }
        const menu::actions action = menu::action_from_name(name);
        if (action == menu::none || action == menu::info)
            continue;
        const menu::action_description description = menu::describe_action(action);
        if (description.text.isEmpty())
            continue;
        const QString tip = description.path.isEmpty()
                                ? description.text
                                : description.path.join(QStringLiteral(" → ")) + QStringLiteral(" → ")
                                      + description.text;
        const QIcon icon = utils::tint_icon(description.icon, Qt::white, QSize(icon_side, icon_side));
        QToolButton* button = make_button(body, icon, tip, action);
        row->addWidget(button);
        connect(button, &QToolButton::clicked, this, &VEngineeringMenuTitle::title_btn_clicked);
    }

    row->addStretch();
    row->addSpacing(40);
    QToolButton* info = make_button(body, QIcon(QStringLiteral(":/svg/info.svg")), tr("Параметры приложения"), menu::info);
    row->addWidget(info);
    connect(info, &QToolButton::clicked, this, &VEngineeringMenuTitle::title_btn_clicked);

    setDefaultWidget(body);
}

void VEngineeringMenuTitle::title_btn_clicked()
{
    const QObject* button = sender();
    if (!button)
        return;
    const QVariant value = button->property("action");
    if (!value.isValid() || !value.canConvert<utils::engineering_menu::actions>())
        return;
    const auto action = value.value<utils::engineering_menu::actions>();
    if (action != utils::engineering_menu::none)
        emit button_clicked(action);
}
