// The month calendar of the archive widgets: six weeks of days from Monday, month
// navigation, a selected day, and a mark on each day within the archive depth
// ("Quota") of at least one of the given cameras, worked out on a pool thread.
#pragma once

#include "core/utils/clock.h"
#include "common/camera/ident.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

#include <memory>

class QItemSelection;
class QLabel;
class QPushButton;
class QTableView;

// Paints a day cell: no focus frame on days that cannot be selected, and today
// outlined in "#0795df".
class VCalendarDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// GUI thread only, except the archive-days runs. Each run owns its camera list,
// its cancel flag and the days it finds; the calendar never waits for one. A new
// start cancels the running one and goes on at once; a run that ends hands its
// days to the calendar that started it, or, when that calendar is gone, to nobody.
class VCalendar : public QWidget
{
    Q_OBJECT

public:
    // Six weeks of days from the Monday on or before the first of the month (a
    // whole week of the month before when it begins on a Monday).
    class VCalendarData : public QAbstractTableModel
    {
    public:
        static constexpr int date_role = Qt::UserRole;      // the cell's QDate
        static constexpr int today_role = Qt::UserRole + 1; // bool

        explicit VCalendarData(utils::clock* clock);

        int rowCount(const QModelIndex& parent = QModelIndex()) const override;
        int columnCount(const QModelIndex& parent = QModelIndex()) const override;
        QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
        QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
        Qt::ItemFlags flags(const QModelIndex& index) const override;

        // Shows the month that begins on first.
        void set_month(const QDate& first);
        // The cell of that day among the 6 x 7 cells; invalid when it is not shown.
        QModelIndex index_of(const QDate& date) const;
        // The days shown as having archive.
        void set_archive_days(const QList<QDate>& days);
        QDate date_of(const QModelIndex& index) const;
        QDate today() const;

    private:
        utils::clock* clock;
        QDate first;
        int lead = 0;
        QList<QDate> marked;
    };

    // The deepest archive a camera's "Quota" may mark, in days (ten years).
    static constexpr int max_archive_days = 3653;

    // clock: today, and the moment from which each run counts the archive depth
    // back (read when the run starts; nullptr: the system clock).
    explicit VCalendar(QWidget* parent = nullptr, utils::clock* clock = nullptr);
    ~VCalendar() override;

    // Selects date and shows its month; emits nothing.
    void set_date(const QDate& date);
    QDate selected_date() const { return selected; }
    // The cameras whose archive days are marked; starts a run at once when shown.
    void set_cameras(const common::camera::ident_list& list);

    void show_next_month();
    void show_previous_month();
    void update_view();

    QDate shown_month() const { return month; }
    // Every day found so far (never cleared).
    QList<QDate> found_days() const { return archive_days; }
    const VCalendarData& model() const { return data; }

signals:
    void date_selected(QDate date);
    // A run ended and its days were taken in (tests wait for it).
    void archive_days_updated();

public slots:
    void on_prev_month_btn_clicked();
    void on_next_month_btn_clicked();
    void on_table_pressed(const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct run;

    void start_run();
    void selection_changed(const QItemSelection& selected_items, const QItemSelection& deselected);
    // Runs on a pool thread: the days within the quota of each camera of r.
    static void fetch_archive_days(const std::shared_ptr<run>& r);

    utils::clock* clock;
    VCalendarData data;
    QDate month;
    QDate selected;
    common::camera::ident_list cameras;
    bool cameras_given = false;
    QList<QDate> archive_days;
    std::shared_ptr<run> current; // the last run started

    QPushButton* prev_month_btn = nullptr;
    QLabel* month_l = nullptr;
    QPushButton* next_month_btn = nullptr;
    QTableView* table = nullptr;
};
