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

// A map cell: the account's map at the bounds it was opened with.
class VGridMap : public VGridWebPage
{
    Q_OBJECT

public:
    struct map_data_struct : common::grid::data_struct {
        map_data_struct()
            : common::grid::data_struct(common::grid::data_struct::map)
        {
        }
        explicit map_data_struct(const QString& bounds_)
            : map_data_struct()
        {
            bounds = bounds_;
        }
        QString bounds; // empty: the site's default
    };

    explicit VGridMap(QWidget* parent = nullptr);

    // The map cell: its key and the current bounds as the text.
    common::view_cell data() const override;
    // Map data only; keeps the key and the bounds.
    bool open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data) override;
    QString bounds() const { return m_bounds; }

signals:
    void bounds_changed(QString value);
    void open_floating_plan(QWidget* const parent, QString url);

private:
    QString m_bounds;
};

// A building plan cell.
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
    // Plan data only; keeps the key and the page.
    bool open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data) override;
    QString url() const { return m_url; }
    QString title() const { return m_title; }

private:
    QString m_url;
    QString m_title;
};
