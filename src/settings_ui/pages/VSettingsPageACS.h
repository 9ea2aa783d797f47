// The access-control (SIP intercom) page: whether incoming intercom calls are taken,
// the SIP login and registration state as they were when the page loaded, and the
// sound devices of the calls. Listed only while the main server names a SIP server.
#pragma once

#include "sip/sip_devices.h"
#include "settings_ui/VSettingsPage.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;

namespace settings::pages {

class VSettingsPageACS : public settings::VSettingsPage
{
    Q_OBJECT

public:
    // What the page reads of the SIP client; empty members read the process's
    // db::sip::client.
    struct sip_calls {
        std::function<QString()> login;
        std::function<QString()> state_text;
        std::function<QList<db::sip::audio_device>()> input_devices;
        std::function<QList<db::sip::audio_device>()> output_devices;
    };
    // Replaces the calls (GUI thread); returns the previous ones.
    static sip_calls install_sip_calls(sip_calls replacement);

    explicit VSettingsPageACS(QWidget* parent = nullptr);

    // Without a SIP server on the main server every control stays as it is.
    void load(const settings::user_settings& settings) override;
    // All five values: no listed device saves id 0 and an empty name.
    void save(settings::user_settings& settings) override;
    bool page_available() const override;

private:
    void setup_ui();

    QCheckBox* sip_accept_calls = nullptr;
    QLabel* sip_login = nullptr;
    QLabel* sip_status = nullptr;
    QComboBox* sip_input_devices = nullptr;
    QComboBox* sip_output_devices = nullptr;
};

} // namespace settings::pages
