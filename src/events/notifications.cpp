#include "events/notifications.h"

#include "core/utils/desktop.h"
#include "db/events/manager.h"
#include "events/camera_events_proxy.h"
#include "widgets/dialog_runners.h"

namespace notifications {

filter_models::filter_models(models::camera_events::mode mode)
    : source(new models::camera_events(nullptr, mode))
{
    proxy = new models::filters::camera_events(source);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy->setSourceModel(source);
}

filter_models::~filter_models()
{
    source->deleteLater();
}

void filter_models::reload()
{
    source->load_data(db::events::manager::instance()->event_subjects());
    proxy->invalidate();
}

void play_sound(const QString& file)
{
    if (file.isEmpty())
        utils::play_alarm_sound();
    else
        utils::play_alarm_sound(file);
}

QString choose_sound_file(const QString& start, QWidget* parent)
{
    return widgets::dialog_runners::run_open_path(parent, QStringLiteral("Выбор файла"), start,
                                        QStringLiteral("Звуковые файлы WAVE (*.wav)"));
}

} // namespace notifications
