#include "settings_ui/pages/VSettingsPageCommon.h"

#include "db/caller/defaults.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/VAudioInput.h"
#include "settings_ui/pages/form_parts.h"
#include "widgets/dialog_runners.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace settings::pages {

using namespace form;

VSettingsPageCommon::VSettingsPageCommon(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::common, parent)
{
    setup_ui();
    set_log_name(QStringLiteral("Settings/Common"));
    setup_styling(QStringLiteral("Общее"), QString::fromLatin1(metaObject()->className()));

    const bool admin = api::default_is_account_user_admin();
    watermark_l->setVisible(admin);
    watermark->setVisible(admin);
    watermark_btn->setVisible(admin);
    if (settings::manager::instance()->app_settings().use_system_title_bar)
        use_system_title_bar->hide();
}

void VSettingsPageCommon::setup_ui()
{
    setObjectName(QStringLiteral("VSettingsPageCommon"));
    resize(800, 600);
    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(0, 0, 0, 0);

    autologin = check_box(this, main, "autologin", QStringLiteral("Автоматический вход"),
                          QStringLiteral("Автоматический вход"));
    start_in_fullscreen = check_box(this, main, "start_in_fullscreen", QStringLiteral("Запускать в полноэкранном режиме"),
                                    QStringLiteral("Запуск в полноэкранном режиме"));
    ask_saving_views_on_exit =
        check_box(this, main, "ask_saving_views_on_exit", QStringLiteral("Предлагать сохранение открытых окон при выходе"),
                  QStringLiteral("Спрашивать о сохранении видов при выходе"));
    use_system_title_bar = check_box(this, main, "use_system_title_bar", QStringLiteral("Системная рамка окна"),
                                     QStringLiteral("Использовать системный заголовок окна"));
    main->addWidget(line(this, "h_line_1"));

    QHBoxLayout* interval_row = row("horizontalLayout_2");
    interval_row->addWidget(label(this, "na_camera_check_interval_l", QStringLiteral("Интервал проверки недоступности камер:")));
    add_stretch(interval_row);
    na_camera_check_interval = new QSpinBox(this);
    na_camera_check_interval->setObjectName(QStringLiteral("na_camera_check_interval"));
    na_camera_check_interval->setMinimumWidth(80);
    na_camera_check_interval->setRange(1, 10);
    na_camera_check_interval->setSuffix(QStringLiteral(" мин."));
    na_camera_check_interval->setAccessibleName(QStringLiteral("Интервал проверки недоступных камер"));
    interval_row->addWidget(na_camera_check_interval);
    main->addLayout(interval_row);
    main->addWidget(line(this, "h_line_2"));

    QHBoxLayout* mic_row = row("horizontalLayout");
    mic_row->addWidget(label(this, "mic_device_l", QStringLiteral("Устройство передачи звука:")));
    add_stretch(mic_row);
    mic_device = new VAudioInput(this);
    mic_device->setObjectName(QStringLiteral("mic_device"));
    mic_row->addWidget(mic_device);
    main->addLayout(mic_row);

    // The label above the text and its button: in one row with them the three
    // need more than the page's width.
    watermark_l = label(this, "watermark_l", QStringLiteral("Изображение для watermark:"));
    main->addWidget(watermark_l);
    QHBoxLayout* watermark_row = row("horizontalLayout_3");
    watermark = new QLineEdit(this);
    watermark->setObjectName(QStringLiteral("watermark"));
    watermark->setMinimumWidth(320);
    watermark->setAccessibleName(QStringLiteral("Текст водяного знака"));
    watermark_row->addWidget(watermark);
    watermark_btn = new QPushButton(QStringLiteral("Обзор…"), this);
    watermark_btn->setObjectName(QStringLiteral("watermark_btn"));
    watermark_btn->setAccessibleName(QStringLiteral("Применить водяной знак"));
    watermark_row->addWidget(watermark_btn);
    main->addLayout(watermark_row);
    main->addItem(new QSpacerItem(20, 369, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QMetaObject::connectSlotsByName(this);
}

void VSettingsPageCommon::load(const settings::user_settings& settings)
{
    autologin->setChecked(settings.common.autologin);
    start_in_fullscreen->setChecked(settings.common.fullscreen);
    ask_saving_views_on_exit->setChecked(settings.common.floating_views.ask_on_exit);
    use_system_title_bar->setChecked(settings.common.use_system_title_bar);
    na_camera_check_interval->setValue(settings.common.na_camera_check_interval);
    mic_device->setCurrentDevice(settings.talk.device);
    watermark->setText(settings.common.watermark);
}

void VSettingsPageCommon::save(settings::user_settings& settings)
{
    settings.common.autologin = autologin->isChecked();
    settings.common.fullscreen = start_in_fullscreen->isChecked();
    settings.common.floating_views.ask_on_exit = ask_saving_views_on_exit->isChecked();
    settings.common.use_system_title_bar = use_system_title_bar->isChecked();
    settings.common.na_camera_check_interval = na_camera_check_interval->value();
    settings.talk.device = mic_device->currentDevice();
    settings.common.watermark = watermark->text();
}

void VSettingsPageCommon::on_watermark_btn_clicked()
{
    // A cancelled dialog answers empty: the path stays (the user clears it by hand).
    const QString chosen =
        widgets::dialog_runners::run_open_path(this, QStringLiteral("Выбор файла"), watermark->text(), QString());
    if (!chosen.isEmpty())
        watermark->setText(chosen);
}

} // namespace settings::pages
