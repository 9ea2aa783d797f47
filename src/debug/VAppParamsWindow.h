// The application-parameters window of the engineering menu: the program's
// counters, debug settings, build identity and cache settings as a searchable
// table, in tree or linear form, with the counters refreshed while it is shown.
// Its geometry and form are kept in the debug settings (windows.app_params).
#pragma once

#include <QtCore/QTimer>
#include <QtWidgets/QDialog>

class QCheckBox;
class QDialogButtonBox;
class QTableView;
class VSearch;

namespace delegates {
class VAppParamsWindowDelegate;
class VAppParamsWindowValueDelegate;
}
namespace models {
class app_params;
namespace filters {
class app_params;
}
}
namespace settings {
class manager;
}

namespace debug {

class VAppParamsWindow : public QDialog
{
    Q_OBJECT

public:
    // settings: where the window's state is kept (null: the program's manager).
    explicit VAppParamsWindow(QWidget* parent = nullptr, settings::manager* settings = nullptr,
                              models::app_params* model = nullptr);

    // Refreshes the counters while the window is shown.
    const QTimer& refresh_timer() const { return timer; }

public slots:
    void on_linear_stateChanged(int state);
    void on_search_searching(QString text);
    void on_table_clicked(const QModelIndex& index);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setup_ui();

    settings::manager* settings_source = nullptr;
    models::filters::app_params* filter = nullptr;
    models::app_params* model = nullptr;
    bool linear = false;
    QTimer timer;
    delegates::VAppParamsWindowDelegate* name_delegate = nullptr;
    delegates::VAppParamsWindowValueDelegate* value_delegate = nullptr;

    VSearch* search = nullptr;
    QTableView* table = nullptr;
    QCheckBox* linear_box = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

} // namespace debug
