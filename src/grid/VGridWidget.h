// The base of every cell of a camera grid: its kind, slot, opened content, the
// grid's edit-mode and focus flags, the operations the grid drives cells with and
// the drag-and-drop protocol between cells and from the side navigation.
#pragma once

#include "core/mixins/logging/writer.h"
#include "common/grid/data_struct.h"
#include "common/view_cell.h"
#include "grid/menu_item.h"
#include "storage/entry.h"
#include "storage/entry_key.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QDrag;
class QMenu;

class VGridWidget : public QWidget, public mixins::logging::writer
{
    Q_OBJECT

public:
    // Drag-and-drop entries.
    static constexpr const char* slot_mime = "slot";
    static constexpr const char* storage_keys_mime = "application/x-velunar-storage-keys";
    static constexpr const char* sidenav_data_mime = "application/x-velunar-sidenav-data";
    // The drag image fits this size.
    static constexpr int drag_image_width = 320;
    static constexpr int drag_image_height = 240;

    VGridWidget(int type, int log_category, QWidget* parent = nullptr);

    int slot() const { return m_slot; }
    void set_slot(int slot) { m_slot = slot; }
    int type() const { return m_type; }
    // False for an empty list.
    bool type_in(const QList<int>& types) const;
    QString type_name() const;
    storage::entry_key key() const { return m_key; }
    int focus_state() const { return m_focus_state; }
    bool edit_mode() const { return m_edit_mode; }
    // The record the cell was opened with (null before); the grid edits it and reopens.
    std::shared_ptr<common::grid::data_struct> cell_data() const { return m_cell_data; }

    // Drags this cell (payload "slot"); does nothing while another drag runs.
    void start_drag(QObject* source);
    static bool drag_in_progress();
    // Runs a started drag; QDrag::exec (which blocks until the drop) when empty.
    // Tests hand in their own to see the drag's data.
    using drag_runner = std::function<Qt::DropAction(QDrag* drag)>;
    static void set_drag_runner(drag_runner runner);

    // Operations the grid drives every cell with.
    virtual void fill_context_menu(QMenu* menu, bool in_view);
    virtual common::view_cell data() const = 0;
    virtual void run_command(const common::menu_item& item);
    virtual void set_overlay_marks(bool selected, bool spanned);
    virtual bool open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data);
    virtual void reset();
    // The cell leaves the grid for good (it is deleted next): stops what it runs and
    // starts nothing new. By default a reset.
    virtual void release();
    virtual void set_focus_state(int state);
    virtual void set_edit_mode(bool on);
    virtual void prepare_close();

signals:
    void data_dropped(storage::entry entry);
    void replace_widget(VGridWidget* widget, uint slot);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // Whether data may be opened in this cell: non-null and of the cell's type;
    // otherwise logs the refusal under "open".
    bool accepts_data(const std::shared_ptr<common::grid::data_struct>& data) const;

    std::shared_ptr<common::grid::data_struct> m_cell_data;
    int m_focus_state = 0;
    bool m_edit_mode = false;
    int m_slot = -1;
    storage::entry_key m_key;

private:
    const int m_type;
};

// Registers "VGridWidget*", "storage::entry" and "common::menu_item".
void register_grid_widget_meta_types();

Q_DECLARE_METATYPE(VGridWidget*)
Q_DECLARE_METATYPE(storage::entry)
