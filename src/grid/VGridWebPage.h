// The web cells of a grid: a server page in a cell. This first form keeps what the
// cell was opened with and the address it would load; the embedded page comes later.
#pragma once

#include "common/camera/ident.h"
#include "grid/VGridWidget.h"

class VGridWebPage : public VGridWidget
{
    Q_OBJECT

public:
    VGridWebPage(int type, int log_category, QWidget* parent = nullptr);

    // Keeps the address and form of the page to load.
    void load(const QString& url, const QString& post_data);
    QString loaded_url() const { return url; }

signals:
    void open_floating_cameras(QWidget* const parent, common::camera::ident_list cameras);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString url;
    QString post;
};
