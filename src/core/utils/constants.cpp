#include "core/utils/constants.h"

#include <QtCore/QCoreApplication>

namespace utils {

QString product_name()
{
    return QCoreApplication::translate("utils", "Велунар");
}

QString login_logo_path()
{
    return QCoreApplication::translate("utils", ":svg/login_logo.svg");
}

const QStringList& size_units()
{
    static const QStringList units{QStringLiteral("байт"), QStringLiteral("КБ"), QStringLiteral("МБ"),
                                   QStringLiteral("ГБ"), QStringLiteral("ТБ")};
    return units;
}

const QString alarm_sound_path = QStringLiteral(":sounds/alarm.wav");
const QString no_autologin_flag = QStringLiteral("--no-autologin");
const QByteArray password_key = QByteArrayLiteral("Vq7Lr2Xe");

QString organization_name()
{
    return QCoreApplication::translate("utils", "Велунар");
}

const QString& alarm_sound = alarm_sound_path;
const QString& no_autologin_option = no_autologin_flag;
const QString empty_text;

} // namespace utils

namespace logs {

const QMap<int, QColor>& level_colors()
{
    static const QMap<int, QColor> colors{
        {0, QColor(QStringLiteral("#aaaaaa"))}, {1, QColor(QStringLiteral("#95dfdf"))},
        {2, QColor(QStringLiteral("#ffffff"))}, {3, QColor(QStringLiteral("#95df07"))},
        {4, QColor(QStringLiteral("#ffa500"))}, {5, QColor(QStringLiteral("#ff3300"))},
        {6, QColor(QStringLiteral("#ff3300"))},
    };
    return colors;
}

} // namespace logs
