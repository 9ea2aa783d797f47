// The journal's table: fixed 44 px rows and a darkened, spinning overlay while loading.
#pragma once

#include <QtWidgets/QTableView>

class QMovie;

class VEventsView : public QTableView
{
    Q_OBJECT

public:
    static constexpr int row_height = 44;
    static constexpr int overlay_alpha = 127;

    explicit VEventsView(QWidget* parent = nullptr);

    // While on, the rows area is darkened and the spinner turns in its centre.
    void set_loading(bool on);
    bool is_loading() const { return loading; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Sets the widths of columns 0 to 3 on every show, spontaneous ones included.
    void showEvent(QShowEvent* event) override;

private slots:
    void spinner_frame_changed();

private:
    bool loading = false;
    QMovie* spinner;
};
