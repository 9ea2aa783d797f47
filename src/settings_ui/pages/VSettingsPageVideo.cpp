#include "settings_ui/pages/VSettingsPageVideo.h"

#include "settings/user_settings.h"
#include "settings_ui/pages/form_parts.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace settings::pages {

using namespace form;

namespace {

QComboBox* combo(QWidget* parent, QHBoxLayout* layout, const char* name, const QStringList& items,
                 const QString& accessible)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    box->setAccessibleName(accessible);
    layout->addWidget(box);
    return box;
}

QSpinBox* seconds_box(QWidget* parent, QHBoxLayout* layout, const char* name, int maximum, int initial,
                      const QString& accessible)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumWidth(80);
    box->setRange(0, maximum);
    box->setValue(initial);
    box->setSuffix(QStringLiteral(" сек."));
    box->setAccessibleName(accessible);
    layout->addWidget(box);
    return box;
}

} // namespace

VSettingsPageVideo::VSettingsPageVideo(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::video, parent)
{
    setup_ui();
    set_log_name(QStringLiteral("Settings/Video"));
    setup_styling(QStringLiteral("Видео"), QString());
    use_hardware_render->hide();
    gpu_group->hide();
}

void VSettingsPageVideo::setup_ui()
{
    setObjectName(QStringLiteral("VSettingsPageVideo"));
    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(0, 0, 0, 0);

    QHBoxLayout* player_row = row("player_type_layout");
    player_row->addWidget(label(this, "player_type_l", QStringLiteral("Тип плеера:")));
    add_stretch(player_row);
    player_type = combo(this, player_row, "player_type",
                        {QStringLiteral("H.264"), QStringLiteral("H.264/H.265"), QStringLiteral("H.264/H.265 v2")},
                        QStringLiteral("Тип плеера"));
    main->addLayout(player_row);

    QHBoxLayout* buffer_row = row("player_buffer_size_layout");
    buffer_row->addWidget(label(this, "player_buffer_size_l", QStringLiteral("Буферизация потока:")));
    add_stretch(buffer_row);
    player_buffer_size =
        seconds_box(this, buffer_row, "player_buffer_size", 10, 0, QStringLiteral("Размер буфера плеера"));
    main->addLayout(buffer_row);

    QHBoxLayout* ratio_row = row("ratio_type_layout");
    ratio_row->addWidget(label(this, "ratio_type_l", QStringLiteral("Пропорции видео:")));
    add_stretch(ratio_row);
    ratio_type = combo(this, ratio_row, "ratio_type",
                       {QStringLiteral("Всегда сохранять"), QStringLiteral("Настраивать вручную"),
                        QStringLiteral("Всегда растягивать")},
                       QStringLiteral("Соотношение сторон"));
    main->addLayout(ratio_row);

    QHBoxLayout* timeout_row = row("stream_data_timeout_layout");
    timeout_row->addWidget(label(this, "stream_data_timeout_l", QStringLiteral("Таймаут ожидания данных для камер:")));
    add_stretch(timeout_row);
    stream_data_timeout =
        seconds_box(this, timeout_row, "stream_data_timeout", 120, 10, QStringLiteral("Таймаут данных потока"));
    main->addLayout(timeout_row);
    main->addWidget(line(this, "h_line_1"));

    auto* hw_layout = new QVBoxLayout();
    hw_layout->setObjectName(QStringLiteral("hw_layout"));
    int left = 0, top = 0, right = 0, bottom = 0;
    hw_layout->getContentsMargins(&left, &top, &right, &bottom);
    hw_layout->setContentsMargins(left, 0, right, 0);
    use_hardware_acceleration = check_box(this, hw_layout, "use_hardware_acceleration",
                                          QStringLiteral("Использовать аппаратное декодирование"),
                                          QStringLiteral("Аппаратное ускорение декодирования"));
    gpu_group = new QGroupBox(this);
    gpu_group->setObjectName(QStringLiteral("gpu_group"));
    gpu_group->setCheckable(false);
    main_gpu_group_layout = new QVBoxLayout(gpu_group);
    main_gpu_group_layout->setObjectName(QStringLiteral("main_gpu_group_layout"));
    main_gpu_group_layout->setSpacing(6);
    hw_layout->addWidget(gpu_group);
    use_hardware_render = check_box(this, hw_layout, "use_hardware_render",
                                    QStringLiteral("Использовать аппаратное отображение"),
                                    QStringLiteral("Аппаратный рендеринг"));
    main->addLayout(hw_layout);
    main->addWidget(line(this, "h_line_2"));

    show_stream_info = check_box(this, main, "show_stream_info", QStringLiteral("Отображать данные о видеопотоке"),
                                 QStringLiteral("Показывать информацию о потоке"));
    stop_view_cameras_on_focus =
        check_box(this, main, "stop_view_cameras_on_focus", QStringLiteral("Отключать плееры сетки при раскрытии камеры"),
                  QStringLiteral("Останавливать камеры вне фокуса"));
    always_show_camera_name = check_box(this, main, "always_show_camera_name", QStringLiteral("Всегда показывать имя камеры"),
                                        QStringLiteral("Всегда показывать имя камеры"));
    always_show_player_buttons =
        check_box(this, main, "always_show_player_buttons", QStringLiteral("Всегда показывать кнопки плеера"),
                  QStringLiteral("Всегда показывать кнопки плеера"));
    main->addItem(new QSpacerItem(20, 245, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QMetaObject::connectSlotsByName(this);
}

QList<QCheckBox*> VSettingsPageVideo::device_boxes() const
{
    QList<QCheckBox*> boxes;
    for (int i = 0; i < main_gpu_group_layout->count(); ++i) {
        if (auto* box = qobject_cast<QCheckBox*>(main_gpu_group_layout->itemAt(i)->widget()))
            boxes << box;
    }
    return boxes;
}

void VSettingsPageVideo::load(const settings::user_settings& settings)
{
    for (QCheckBox* box : device_boxes()) {
        main_gpu_group_layout->removeWidget(box);
        delete box;
    }
    // Each box shows its device's own flag, so that a save writes the flags back as
    // they are stored.
    for (const settings::hw_device& device : settings.common.hw_devices) {
        auto* box = new QCheckBox(device.name, gpu_group);
        box->setChecked(device.enable);
        main_gpu_group_layout->addWidget(box);
    }
    gpu_group->setEnabled(!settings.common.hw_devices.isEmpty());
    gpu_group->hide();

    always_show_camera_name->setChecked(settings.common.always_show_camera_name);
    always_show_player_buttons->setChecked(settings.common.always_show_player_buttons);
    player_buffer_size->setValue(settings.common.player_buffer_size);
    player_type->setCurrentIndex(settings.common.player);
    ratio_type->setCurrentIndex(settings.common.ratio);
    show_stream_info->setChecked(settings.common.stream_info);
    stop_view_cameras_on_focus->setChecked(settings.common.stop_view_cameras_on_focus);
    stream_data_timeout->setValue(settings.common.stream_data_timeout);
    use_hardware_acceleration->setChecked(settings.common.hw_accel);
    use_hardware_render->setChecked(settings.common.hw_render);
    if (player_type->currentIndex() == 0)
        use_hardware_acceleration->hide();
}

void VSettingsPageVideo::on_player_type_currentIndexChanged(int value)
{
    use_hardware_acceleration->setVisible(value != 0);
    gpu_group->hide();
}

void VSettingsPageVideo::save(settings::user_settings& settings)
{
    QList<settings::hw_device> devices;
    const QList<QCheckBox*> boxes = device_boxes();
    for (int i = 0; i < boxes.size() && i < settings.common.hw_devices.size(); ++i) {
        settings::hw_device device = settings.common.hw_devices.at(i);
        device.enable = boxes.at(i)->isChecked();
        devices << device;
    }
    settings.common.hw_devices = devices;

    settings.common.always_show_camera_name = always_show_camera_name->isChecked();
    settings.common.always_show_player_buttons = always_show_player_buttons->isChecked();
    settings.common.hw_accel = use_hardware_acceleration->isChecked();
    settings.common.hw_render = use_hardware_render->isChecked();
    settings.common.player = player_type->currentIndex();
    settings.common.player_buffer_size = player_buffer_size->value();
    settings.common.ratio = ratio_type->currentIndex();
    settings.common.stop_view_cameras_on_focus = stop_view_cameras_on_focus->isChecked();
    settings.common.stream_data_timeout = stream_data_timeout->value();
    settings.common.stream_info = show_stream_info->isChecked();
}

} // namespace settings::pages
