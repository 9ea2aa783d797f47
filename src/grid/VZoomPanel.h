// The digital-zoom pad of a camera cell: zoom in, zoom out and close.
#pragma once

#include <QtWidgets/QWidget>

class VZoomPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int button_side = 32;
    static constexpr int icon_side = 24;

    explicit VZoomPanel(QWidget* parent = nullptr);
    ~VZoomPanel() override;

signals:
    void closing();
    void zooming(bool in);

private slots:
    void on_zoom_in_btn_clicked();
    void on_zoom_out_btn_clicked();
    void on_close_btn_clicked();

protected:
    // The panel has no background of its own.
    void paintEvent(QPaintEvent* event) override;
};
