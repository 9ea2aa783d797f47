// A building plan cell: the plan's page on the cell's server. The page asks for
// cameras to open, for the cell to close and for a camera's archive at a time.
#pragma once

#include "db/server.h"
#include "grid/VGridWebPage.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QPair>

class VGridPlan : public VGridWebPage
{
    Q_OBJECT

public:
    struct plan_data_struct : common::grid::data_struct {
        plan_data_struct()
            : common::grid::data_struct(common::grid::data_struct::plan)
        {
        }
        plan_data_struct(const QString& title_, const QString& url_)
            : plan_data_struct()
        {
            title = title_;
            url = url_;
        }
        QString title; // the plan's "Name"
        QString url;   // the plan's page, relative to the server address
    };

    explicit VGridPlan(QWidget* parent = nullptr);

    // The plan cell: main server, kind plan, the key's id.
    common::view_cell data() const override;
    // Plan data only: keeps the key, the data and the page, takes the title as the window
    // title and loads the page of the key's server (an empty POST).
    bool open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data) override;
    QString url() const { return m_url; }
    QString title() const { return m_title; }

public slots:
    // "#close" closes the cell; "#CameraID=1,2" asks for those cameras; a camera
    // page ("/account/camera/7/view") with "time=yyyy-MM-dd+hh:mm:ss" asks for
    // that camera's archive at that time.
    void view_url_changed(const QUrl& url) override;

signals:
    // (this cell, the camera with the main server, the time)
    void openFloatingCamerasArchive(QWidget* parent, QList<QPair<int, db::server*>> cameras, QDateTime time);

private:
    QString m_url;
    QString m_title;
};
