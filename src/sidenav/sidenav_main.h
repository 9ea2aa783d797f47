// Column 0 of the navigation tree: the left bar, the indented icon and name, the
// details text, the badges, the line between roots and the name editor.
#pragma once

#include "sidenav/sidenav_delegate.h"

namespace delegates {

class sidenav_main : public sidenav
{
    Q_OBJECT

public:
    // The longest name an element takes.
    static constexpr int max_name_length = 64;
    // Counters from this on (and negative ones) show as "99+".
    static constexpr int counter_limit = 100;
    static constexpr const char* details_color = "#0575ad";
    static constexpr const char* selected_bar_color = "#0795df";
    static constexpr const char* current_bar_color = "#00bb77";

    explicit sidenav_main(QObject* parent);

    // The text a counter badge shows.
    static QString counter_text(int count);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The room the row's name has in a row laid out in option (the style elides a
    // longer name to it).
    QRect name_rect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Refuses an empty name ("Укажите имя") and one longer than max_name_length
    // ("Слишком длинное имя") with a warning box; otherwise writes the name.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    // The row's icon and name as paint draws them: indented by level, into the
    // button column when the row has no button, making way for the badges.
    QStyleOptionViewItem content_option(const QStyleOptionViewItem& option, const QModelIndex& index,
                                        bool current) const;
    void paint_badges(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, bool current,
                      bool button, const sidenav_model::record_notifications_info& badges) const;
};

} // namespace delegates
