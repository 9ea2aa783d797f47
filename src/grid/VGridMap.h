// A map cell: the account's map at the bounds it was opened with. This first form
// keeps the key and the bounds; the page comes with the web view.
#pragma once

#include "grid/VGridWebPage.h"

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
