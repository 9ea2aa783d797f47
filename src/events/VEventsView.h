// The journal's table: fixed 44 px rows, columns that follow its width, and a
// darkened, spinning overlay while loading.
#pragma once

#include <QtWidgets/QTableView>

class QMovie;

class VEventsView : public QTableView
{
    Q_OBJECT

public:
    static constexpr int row_height = 44;
    static constexpr int overlay_alpha = 127;
    // Columns 2 and 5 (the icon, the bookmark button).
    static constexpr int narrow_column = 32;
    // Columns 1 and 3 (camera, event type) take what their header and shown rows
    // need, up to `max_name_share` of what columns 0, 2 and 5 leave, and at least
    // `name_share` of it; column 4 (the description) stretches over the rest, at
    // least `least_description` wide while the others can yield.
    static constexpr double name_share = 0.25;
    static constexpr double max_name_share = 0.5;
    static constexpr int least_description = 56;
    static constexpr int time_padding = 12;

    explicit VEventsView(QWidget* parent = nullptr);

    // While on, the rows area is darkened and the spinner turns in its centre.
    void set_loading(bool on);
    bool is_loading() const { return loading; }
    // Sizes the six columns to the table's width: column 0 to its time text, 2 and
    // 5 to `narrow_column`, 1 and 3 to their need and share, 4 stretched. Nothing
    // for a model of another width.
    void fit_columns();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The columns are fitted on every show, spontaneous ones included, and whenever
    // the table's width changes.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void spinner_frame_changed();

private:
    bool loading = false;
    QMovie* spinner;
};
