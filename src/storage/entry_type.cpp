#include "storage/entry_type.h"

#include <array>

namespace storage {

namespace {

struct type_texts {
    QString name;
    QString label;
};

const std::array<type_texts, 8>& texts()
{
    static const std::array<type_texts, 8> table{{
        {QString(), QStringLiteral("неизвестный")},
        {QStringLiteral("camera"), QStringLiteral("камера")},
        {QStringLiteral("common_view"), QStringLiteral("общий вид")},
        {QStringLiteral("map"), QStringLiteral("карта")},
        {QStringLiteral("plan"), QStringLiteral("план")},
        {QStringLiteral("private_view"), QStringLiteral("частный вид")},
        {QStringLiteral("quick_player"), QStringLiteral("плеер просмотра")},
        {QStringLiteral("zone_control"), QStringLiteral("управление зонами")},
    }};
    return table;
}

} // namespace

QString entry_type_name(int type)
{
    if (type < 0 || type >= static_cast<int>(texts().size()))
        return {};
    return texts()[static_cast<std::size_t>(type)].name;
}

int entry_type_from_name(const QString& name)
{
    if (name.isEmpty())
        return none;
    for (std::size_t i = 1; i < texts().size(); ++i) {
        if (texts()[i].name == name)
            return static_cast<int>(i);
    }
    return none;
}

QString entry_type_label(int type)
{
    if (type < 0 || type >= static_cast<int>(texts().size()))
        return texts()[0].label;
    return texts()[static_cast<std::size_t>(type)].label;
}

} // namespace storage
