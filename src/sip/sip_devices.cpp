#include "sip/sip_devices.h"

namespace db::sip {

QString default_device_name()
{
    return QStringLiteral("По умолчанию");
}

device_lists make_device_lists(const QList<device_entry>& devices)
{
    device_lists lists;
    lists.inputs.append({0, default_device_name()});
    lists.outputs.append({0, default_device_name()});
    for (int i = 0; i < devices.size(); ++i) {
        const device_entry& d = devices.at(i);
        if (d.records)
            lists.inputs.append({i + 1, d.name});
        if (d.plays)
            lists.outputs.append({i + 1, d.name});
    }
    return lists;
}

device_choice choose_device(int id, int count)
{
    device_choice choice;
    if (id <= 0)
        choice.what = device_choice::system_default;
    else if (id <= count) {
        choice.what = device_choice::listed;
        choice.index = id - 1;
    }
    return choice;
}

} // namespace db::sip
