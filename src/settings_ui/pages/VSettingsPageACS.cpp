#include "settings_ui/pages/VSettingsPageACS.h"

#include "api/client.h"
#include "core/utils/widgets.h"
#include "intercom/sip_client.h"
#include "settings/user_settings.h"
#include "settings_ui/pages/form_parts.h"
#include "settings_ui/pages/main_server.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

namespace settings::pages {

using namespace form;

namespace {

VSettingsPageACS::sip_calls& installed()
{
    static VSettingsPageACS::sip_calls calls;
    return calls;
}

// Refills the box with the devices; the last one named exactly `stored` becomes
// current, else the box keeps its own choice.
void fill_devices(QComboBox* box, const QList<db::sip::audio_device>& devices, const QString& stored)
{
    box->clear();
    int match = -1;
    for (const db::sip::audio_device& device : devices) {
        box->addItem(device.name, device.id);
        if (device.name == stored)
            match = box->count() - 1;
    }
    if (match >= 0)
        box->setCurrentIndex(match);
}

void store_device(const QComboBox* box, settings::sip_::device& device)
{
    device.id = box->count() > 0 ? box->currentData().toInt() : 0;
    device.name = box->count() > 0 ? box->currentText() : QString();
}

QHBoxLayout* device_row(QWidget* parent, const char* layout_name, const char* label_name, const QString& text,
                        QComboBox* box)
{
    QHBoxLayout* layout = row(layout_name, 8);
    layout->addWidget(label(parent, label_name, text));
    layout->addItem(new QSpacerItem(126, 38, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(box);
    return layout;
}

} // namespace

VSettingsPageACS::sip_calls VSettingsPageACS::install_sip_calls(sip_calls replacement)
{
    sip_calls previous = std::move(installed());
    installed() = std::move(replacement);
    return previous;
}

VSettingsPageACS::VSettingsPageACS(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::acs, parent)
{
    setup_ui();
    setup_styling(QStringLiteral("СКУД"), QString());
}

void VSettingsPageACS::setup_ui()
{
    setObjectName(QStringLiteral("VSettingsPageACS"));
    resize(800, 600);
    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(0, 0, 0, 0);

    sip_accept_calls = check_box(this, main, "sip_accept_calls", QStringLiteral("Принимать входящие звонки"),
                                 QStringLiteral("Принимать входящие вызовы"));

    auto* group = new QGroupBox(QStringLiteral("Параметры подключения:"), this);
    group->setObjectName(QStringLiteral("sip_group"));
    auto* group_layout = new QVBoxLayout(group);
    group_layout->setObjectName(QStringLiteral("sip_group_layout"));
    group_layout->setSpacing(8);
    group_layout->setContentsMargins(24, 0, 0, 0);
    QHBoxLayout* login_row = row("sip_login_layout", 8);
    login_row->addWidget(label(group, "sip_login_l", QStringLiteral("SIP логин: ")));
    sip_login = label(group, "sip_login", QString());
    sip_login->setTextFormat(Qt::PlainText); // the server's account data
    login_row->addWidget(sip_login);
    add_stretch(login_row);
    group_layout->addLayout(login_row);
    QHBoxLayout* status_row = row("sip_status_layout", 8);
    status_row->addWidget(label(group, "sip_status_l", QStringLiteral("Статус подключения: ")));
    sip_status = label(group, "sip_status", QString());
    status_row->addWidget(sip_status);
    add_stretch(status_row);
    group_layout->addLayout(status_row);
    main->addWidget(group);

    main->addWidget(line(this, "h_line"));

    sip_input_devices = new QComboBox(this);
    sip_input_devices->setObjectName(QStringLiteral("sip_input_devices"));
    sip_input_devices->setAccessibleName(QStringLiteral("Устройство ввода звука (SIP)"));
    utils::elide_combo_entries(sip_input_devices);
    main->addLayout(device_row(this, "sip_input_devices_layout", "sip_input_devices_l",
                               QStringLiteral("Устройство ввода:"), sip_input_devices));
    sip_output_devices = new QComboBox(this);
    sip_output_devices->setObjectName(QStringLiteral("sip_output_devices"));
    sip_output_devices->setAccessibleName(QStringLiteral("Устройство вывода звука (SIP)"));
    utils::elide_combo_entries(sip_output_devices);
    main->addLayout(device_row(this, "sip_output_devices_layout", "sip_output_devices_l",
                               QStringLiteral("Устройство вывода:"), sip_output_devices));

    main->addItem(new QSpacerItem(20, 379, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void VSettingsPageACS::load(const settings::user_settings& settings)
{
    if (!page_available())
        return;
    const sip_calls& calls = installed();
    db::sip::client* client = nullptr;
    const auto facade = [&client] {
        if (!client)
            client = db::sip::client::instance();
        return client;
    };
    sip_login->setText(calls.login ? calls.login() : facade()->login());
    sip_status->setText(calls.state_text ? calls.state_text() : facade()->state_text());
    fill_devices(sip_input_devices, calls.input_devices ? calls.input_devices() : facade()->input_devices(),
                 settings.sip.in_device.name);
    fill_devices(sip_output_devices, calls.output_devices ? calls.output_devices() : facade()->output_devices(),
                 settings.sip.out_device.name);
    sip_accept_calls->setChecked(settings.sip.enable);
}

void VSettingsPageACS::save(settings::user_settings& settings)
{
    settings.sip.enable = sip_accept_calls->isChecked();
    store_device(sip_input_devices, settings.sip.in_device);
    store_device(sip_output_devices, settings.sip.out_device);
}

bool VSettingsPageACS::page_available() const
{
    const api::client* client = main_server_client();
    return client && client->hasSipServer();
}

} // namespace settings::pages
