// A map cell: the account's map page of the cell's server at the bounds it was
// opened with. Moving the map reports new bounds; clicking markers asks for
// cameras or a plan to open in floating windows.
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

    // The map page, relative to the server address.
    static constexpr const char* map_path = "/account/map/embed";
    // Menu command id of resetting the map position.
    static constexpr int reset_command = 8;

    explicit VGridMap(QWidget* parent = nullptr);

    // The map cell: its key and the current bounds as the text.
    common::view_cell data() const override;
    // Map data only: keeps the key and the data and loads the map page of the key's
    // server, posting "?bounds=<bounds>" (unencoded) or, without bounds, nothing.
    bool open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data) override;
    // Opens the key and data again: back to the bounds saved in the data.
    void reset() override;
    // "Сбросить положение карты" (id 8) when the grid shows a saved view, then the
    // entries of every web cell.
    void fill_context_menu(QMenu* menu, bool in_view) override;
    QString bounds() const { return m_bounds; }

public slots:
    // New bounds from the "bounds" query item ("[[...]]", emitted once per change);
    // a fragment starting with "/" is a plan to open, any other a list of cameras.
    void view_url_changed(const QUrl& url) override;

signals:
    void bounds_changed(QString value);
    void open_floating_plan(QWidget* const parent, QString url);

private:
    QString m_bounds;
};
