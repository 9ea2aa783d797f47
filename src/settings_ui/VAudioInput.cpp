#include "settings_ui/VAudioInput.h"

#include "core/utils/audio_capture.h"
#include "core/utils/widgets.h"
#include "db/talk_client.h"
#include "styling/facility.h"

#include <QtGui/QHideEvent>
#include <QtMultimedia/QAudioDeviceInfo>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QToolButton>

VAudioInput::VAudioInput(QWidget* parent)
    : QWidget(parent)
{
    qRegisterMetaType<QAudioDeviceInfo>();
    setup_ui();
    button->setIcon(utils::tint_icon(button->icon(), Qt::white, QSize(24, 24)));
    level->hide();

    devices->clear();
    const QAudioFormat format = db::talk::client::audio_format();
    for (const QAudioDeviceInfo& info : utils::input_devices()) {
        if (info.isFormatSupported(format))
            devices->addItem(info.deviceName(), QVariant::fromValue(info));
    }

    connect(&reader, &mic_level_reader::level, this, [this](float value) { level->setValue(int(value * 100)); });
    styling::facility::instance()->add(QStringLiteral("Виджет аудиовхода"), this, {QStringLiteral("VAudioInput")});
}

VAudioInput::~VAudioInput()
{
    styling::facility::instance()->remove(this);
}

void VAudioInput::setup_ui()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VAudioInput"));
    resize(320, 48);
    main_layout = new QHBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setSpacing(8);
    main_layout->setContentsMargins(0, 0, 0, 0);
    devices = new QComboBox(this);
    devices->setObjectName(QStringLiteral("devices"));
    utils::elide_combo_entries(devices);
    main_layout->addWidget(devices);
    test_layout = new QHBoxLayout();
    test_layout->setObjectName(QStringLiteral("test_layout"));
    test_layout->setSpacing(0);
    button = new QToolButton(this);
    button->setObjectName(QStringLiteral("button"));
    button->setIcon(QIcon(QStringLiteral(":/svg/mic.svg")));
    button->setIconSize(QSize(24, 24));
    button->setCheckable(true);
    test_layout->addWidget(button);
    level = new QProgressBar(this);
    level->setObjectName(QStringLiteral("level"));
    level->setMaximumSize(QSize(64, QWIDGETSIZE_MAX));
    level->setTextVisible(false);
    level->setValue(0);
    test_layout->addWidget(level);
    main_layout->addLayout(test_layout);
    main_layout->setStretch(0, 1);
    QMetaObject::connectSlotsByName(this);
}

void VAudioInput::setCurrentDevice(const QString& name)
{
    devices->setCurrentText(name);
}

QString VAudioInput::currentDevice() const
{
    return devices->currentText();
}

void VAudioInput::on_button_toggled(bool checked)
{
    level->setVisible(checked);
    if (!checked) {
        reader.stop();
        emit reader.level(0);
        return;
    }
    const QAudioDeviceInfo device = devices->currentData(Qt::UserRole).value<QAudioDeviceInfo>();
    reader.start(device, db::talk::client::audio_format());
}

void VAudioInput::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous())
        button->setChecked(false);
    QWidget::hideEvent(event);
}
