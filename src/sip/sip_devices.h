// The audio devices the SIP client offers for calls: the lists shown to the user and
// how a chosen id maps back to a device of the SIP library.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

namespace db::sip {

// One entry of a device list: the id the user's choice stores and the shown name.
struct audio_device {
    int id = 0;
    QString name;
};

// A device as the SIP library lists it.
struct device_entry {
    QString name;
    bool records = false;
    bool plays = false;
};

struct device_lists {
    QList<audio_device> inputs;
    QList<audio_device> outputs;
};

// The id 0 entry heading both lists: the system's default device.
QString default_device_name();

// Both lists start with {0, default_device_name()}; the library's devices follow
// with ids 1, 2, ... by their place in `devices`, among the inputs when they record,
// among the outputs when they play.
device_lists make_device_lists(const QList<device_entry>& devices);

// What a chosen id selects among `count` listed devices.
struct device_choice {
    enum kind { keep, system_default, listed };
    kind what = keep;
    int index = -1; // into the library's list, for `listed`
};
// 0 or below: the default device; 1..count: that device; above: nothing changes.
device_choice choose_device(int id, int count);

} // namespace db::sip
