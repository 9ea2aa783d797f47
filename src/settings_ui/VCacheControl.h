// Edits and watches one bounded in-memory store: its on/off switch, up to two limits
// (the object count and the lifetime in minutes), live statistics and a clear button.
#pragma once

#include <QtWidgets/QWidget>

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QVBoxLayout;

namespace mixins {
class cache_storage;
}

// The widget reads and writes no settings: the page that holds it pushes values in
// on load, reads them back on save and hands them to the store itself. Only the
// clear button and the statistics talk to the bound store. GUI thread only; the
// widget never owns the store.
class VCacheControl : public QWidget
{
    Q_OBJECT

public:
    static constexpr int default_width = 430;
    static constexpr int default_height = 250;
    // Interval of the statistics refresh while the widget shows.
    static constexpr int refresh_interval_ms = 2000;
    // Height of a limit's caption when it is the only limit (not checkable).
    static constexpr int single_value_height = 30;

    explicit VCacheControl(QWidget* parent = nullptr);
    ~VCacheControl() override;

    // Setup, called by the page in this order.
    void set_title(const QString& title);
    void set_max_count_visible(bool visible);
    void set_max_lifecycle_visible(bool visible);
    void set_max_count_range(int minimum, int maximum);
    void set_max_lifecycle_range(int minimum, int maximum);
    // Binds the store (null: none) and refreshes the statistics at once.
    void set_storage(mixins::cache_storage* storage);
    // On: the switch is checked and cannot be changed; off: unchecked and free.
    void force_cache_enabled(bool on);

    // Values. A limit of 0 unchecks its caption (two limits shown); the spin box
    // clamps to its range. With one limit shown, its value is always the spin box's.
    void set_cache_enabled(bool on);
    bool is_cache_enabled() const;
    void set_max_count(int value);
    int max_count() const;
    void set_max_lifecycle(int minutes);
    int max_lifecycle() const;

signals:
    // The clear button was pressed while no store is bound.
    void cleared();

public slots:
    void refresh_statistics();

private slots:
    void on_enabled_stateChanged(int state);
    void on_max_count_e_stateChanged(int state);
    void on_max_lifecycle_e_stateChanged(int state);
    void on_clear_btn_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct row {
        QCheckBox* caption = nullptr;
        QSpinBox* value = nullptr;
        bool visible = false;
    };

    void build_form();
    void retranslate_ui();
    void set_row_visible(row& r, bool visible);
    void update_layout();
    void update_enabled(bool on);
    bool single_value() const { return visible_rows == 1; }
    void set_row_value(row& r, int value);
    int row_value(const row& r) const;

    mixins::cache_storage* storage = nullptr;
    row rows[2];
    int visible_rows = 0;
    QTimer* timer = nullptr;

    QVBoxLayout* main_layout = nullptr;
    QCheckBox* enabled = nullptr;
    QHBoxLayout* body_layout = nullptr;
    QVBoxLayout* right_layout = nullptr;
    QGroupBox* param_group = nullptr;
    QFormLayout* param_form_layout = nullptr;
    QGroupBox* stat_group = nullptr;
    QHBoxLayout* stat_layout = nullptr;
    QFormLayout* stat_form_layout = nullptr;
    QLabel* cache_size_l = nullptr;
    QLabel* cache_size = nullptr;
    QLabel* cache_objects_l = nullptr;
    QLabel* cache_objects = nullptr;
    QPushButton* clear_btn = nullptr;
};
