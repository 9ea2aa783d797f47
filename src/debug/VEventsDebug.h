// The event-stream inspector of the engineering menu: a live list of the event
// manager's stream connections, stream events and events fetched through the API,
// filtered by kind, with its options kept in the debug settings (windows.events).
#pragma once

#include "db/events/event.h"
#include "debug/VEventsDebugModel.h"
#include "debug/VEventsDebugModelFilter.h"

#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

namespace db::events {
class manager;
}
namespace settings {
class debug_settings;
class manager;
}

class VEventsDebug : public QDialog
{
    Q_OBJECT

public:
    // settings and events: where options are kept and subjects are known (null: the
    // program's managers).
    explicit VEventsDebug(QWidget* parent = nullptr, settings::manager* settings = nullptr,
                          db::events::manager* events = nullptr);

public slots:
    void addSortedEvents(int cameraID, QMap<unsigned long long, QJsonObject>* events);
    void sse_connection(QString server, bool connected);
    void sse_event(QString server, db::events::event_ptr event);
    void set_sse_status(bool good);

    void on_clear_btn_clicked();
    void on_enable_stateChanged(int state);
    void on_icon_size_valueChanged(int value);
    void on_only_useful_stateChanged(int state);
    void on_scroll_stateChanged(int state);
    void on_sound_stateChanged(int state);
    void on_type_currentIndexChanged(int value);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setup_ui();
    void update_counter();
    void update_column_widths();
    void scroll_if_following();
    void store_option(const std::function<void(settings::debug_settings&)>& change);

    settings::manager* settings_source = nullptr;
    db::events::manager* events_source = nullptr;
    bool capture = false;
    VEventsDebugModelFilter filter;
    VEventsDebugModel model;
    int icon_size = 96;

    QCheckBox* enable = nullptr;
    QLabel* type_l = nullptr;
    QComboBox* type = nullptr;
    QLabel* counter = nullptr;
    QLabel* sse_status = nullptr;
    QPushButton* clear_btn = nullptr;
    QTableView* table = nullptr;
    QCheckBox* scroll = nullptr;
    QCheckBox* only_useful = nullptr;
    QCheckBox* sound = nullptr;
    QSpinBox* icon_size_box = nullptr;
    QDialogButtonBox* buttons = nullptr;
};
