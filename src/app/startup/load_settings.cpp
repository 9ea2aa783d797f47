#include "app/startup/load_settings.h"

#include "app/startup/VSettingsUpgrade.h"
#include "core/utils/core_log.h"
#include "core/utils/widgets.h"
#include "settings/exceptions.h"
#include "settings/manager.h"
#include "settings/settings_file.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QMessageBox>

namespace startup {

namespace {

const QString configuration_title = QStringLiteral("Конфигурация приложения");

// A modal warning box without parent, in the shared look; returns the button pressed.
int show_warning(const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                 QMessageBox::StandardButton escape = QMessageBox::NoButton)
{
    QMessageBox box(QMessageBox::Warning, title, text, buttons);
    box.setStyleSheet(utils::load_stylesheet(QStringLiteral("global"), false));
    if (escape != QMessageBox::NoButton)
        box.setEscapeButton(escape);
    return box.exec();
}

} // namespace

bool load_settings()
{
    return load_settings(*settings::manager::instance());
}

bool load_settings(settings::manager& manager)
{
    settings::load_callbacks callbacks;
    const QString user_file = manager.user_file_path();
    callbacks.confirm_upgrade = [user_file](unsigned from, unsigned to) { return confirm_upgrade(from, to, user_file); };
    callbacks.backup_failed = backup_failed;
    callbacks.upgrade_failed = upgrade_failed;
    try {
        return manager.load(callbacks);
    } catch (const settings::exceptions::future_version& e) {
        utils::core_log(logs::message_level::warning, QStringLiteral("load_settings"),
                        QStringLiteral("A settings file has format version %1, newer than this program knows: "
                                       "loading stopped, start-up goes on")
                            .arg(e.version));
        return true;
    }
}

std::tuple<bool, bool> confirm_upgrade(unsigned from, unsigned to, const QString& user_file)
{
    if (from < to) {
        const VSettingsUpgrade::result answer =
            VSettingsUpgrade::ask(static_cast<int>(to), static_cast<int>(from), user_file);
        return {answer.accepted, answer.delete_legacy_data};
    }
    if (from > to) {
        show_warning(configuration_title,
                     QStringLiteral("Приложение не поддерживает текущую версию пользовательских настроек (определена "
                                    "версия %1).\nДля работы с имеющимися настройками обновите версию приложения до "
                                    "актуальной.")
                         .arg(from),
                     QMessageBox::Ok);
        return {false, false};
    }
    return {true, false};
}

void backup_failed(const QString& backup_path)
{
    show_warning(QStringLiteral("Резервная копия"),
                 QStringLiteral("Ошибка создания резервной копии файла \"velunar.user.json\".\nВозможно, что файл "
                                "резервной копии, \"%1\", уже существует, удалите его и запустите приложение ещё раз.")
                     .arg(QFileInfo(backup_path).fileName()),
                 QMessageBox::Ok);
}

bool upgrade_failed(unsigned from)
{
    const int answer = show_warning(
        configuration_title,
        QStringLiteral("Возникла ошибка при обновлении файла пользовательских настроек с версии %1 до версии %2, "
                       "обратитесь в техническую поддержку. При продолжении загрузки сохранённые данные могут быть "
                       "повреждены.\nПродолжить загрузку в любом случае? Отказ прервёт запуск приложения.")
            .arg(from)
            .arg(settings::settings_file_version),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

} // namespace startup
