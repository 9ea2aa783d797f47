// The delegate of the journal's last column: an edit button on the bookmark rows the
// signed-in user may edit.
#pragma once

#include "db/events/ident.h"
#include "widgets/table_background_delegate.h"

// Created with the journal's table as parent; it opens an editor for each painted
// cell. Bookmark rows (subject 215) of a signed-in server whose user settings enable
// bookmarks get a QToolButton carrying the row's ident in its "record" property when
// the user is an account administrator or the bookmark's author (a non-zero number).
class VEventsControlDelegate : public delegates::table_background
{
    Q_OBJECT

public:
    using delegates::table_background::table_background;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void button(db::events::ident id);

private slots:
    void btn_clicked();
};
