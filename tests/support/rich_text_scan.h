// Finds where a window would lay out a text from outside as rich text: labels,
// tool tips and item views' tool tip data holding a marker that only the outside
// texts of a test carry (e.g. "<table>"), taken as HTML by their widget or by
// QToolTip's guess. A text shown as written escapes its markup, so the marker
// stays only where Qt would build the HTML.
#pragma once

#include <QtCore/QAbstractItemModel>
#include <QtCore/QStringList>
#include <QtGui/QHelpEvent>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

#include <functional>

namespace testsupport {

// A server's name or text as a hostile server makes it: a bold head, then tables
// nested depth deep (Qt's layout of them recurses once per level), then the words.
inline QString nested_tables(const QString& words, int depth = 5000)
{
    return QStringLiteral("<b>B</b>") + QStringLiteral("<table><tr><td>").repeated(depth) + words;
}

// What a user reads of a text laid out by a widget of this format.
inline QString read_as(const QString& text, Qt::TextFormat format = Qt::AutoText)
{
    if (!(format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// The mouse resting at pos of the widget (an item view's viewport for its rows): the
// help event goes the way Qt sends it, and the tool tip then shown is returned.
inline QString rest_mouse(QWidget* widget, const QPoint& pos)
{
    QToolTip::showText(QPoint(), QString()); // an empty text hides the last one at once
    QHelpEvent event(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// The most model rows looked at under one parent.
constexpr int rich_scan_rows = 2000;

inline QString widget_place(const QObject* object)
{
    QString place;
    for (const QObject* o = object; o; o = o->parent()) {
        const QString name = o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className())
                                                        : o->objectName();
        place = place.isEmpty() ? name : name + QLatin1Char('/') + place;
    }
    return place;
}

// Whether a tool tip, or a label of this format, would be laid out as HTML.
inline bool taken_as_rich(const QString& text, Qt::TextFormat format = Qt::AutoText)
{
    return format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
}

inline void scan_model_tooltips(const QAbstractItemModel* model, const QModelIndex& parent, const QString& marker,
                                const QString& place, QStringList& found, int depth = 0)
{
    if (!model || depth > 16)
        return;
    const int rows = qMin(model->rowCount(parent), rich_scan_rows);
    const int columns = model->columnCount(parent);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model->index(row, column, parent);
            const QString tip = model->data(index, Qt::ToolTipRole).toString();
            if (tip.contains(marker) && taken_as_rich(tip))
                found << QStringLiteral("%1: tool tip of row %2, column %3").arg(place).arg(row).arg(column);
        }
        const QModelIndex first = model->index(row, 0, parent);
        if (model->hasChildren(first))
            scan_model_tooltips(model, first, marker, place, found, depth + 1);
    }
}

// The places under the roots (every top-level widget when none are given) that would
// show a text holding marker as rich text: "object path: what".
inline QStringList rich_outside_texts(const QString& marker, QList<QWidget*> roots = {})
{
    if (roots.isEmpty())
        roots = QApplication::topLevelWidgets();
    QStringList found;
    QList<const QAbstractItemModel*> models;
    for (QWidget* root : qAsConst(roots)) {
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.prepend(root);
        for (QWidget* w : qAsConst(widgets)) {
            const QString tip = w->toolTip();
            if (tip.contains(marker) && taken_as_rich(tip))
                found << widget_place(w) + QStringLiteral(": tool tip");
            if (auto* label = qobject_cast<QLabel*>(w)) {
                if (label->text().contains(marker) && taken_as_rich(label->text(), label->textFormat()))
                    found << widget_place(w) + QStringLiteral(": label");
            }
            const QAbstractItemModel* model = nullptr;
            if (auto* view = qobject_cast<QAbstractItemView*>(w))
                model = view->model();
            else if (auto* box = qobject_cast<QComboBox*>(w))
                model = box->model();
            if (model && !models.contains(model)) {
                models << model;
                scan_model_tooltips(model, QModelIndex(), marker, widget_place(w), found);
            }
        }
    }
    return found;
}

// The mouse resting on every cell of the view that lies in its viewport, rows of
// expanded branches included (at most `limit` cells); how many it rested on.
inline int rest_on_cells(QAbstractItemView* view, int limit = 400)
{
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model)
        return 0;
    int rested = 0;
    const std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        const int rows = qMin(model->rowCount(parent), rich_scan_rows);
        for (int row = 0; row < rows && rested < limit; ++row) {
            for (int column = 0; column < model->columnCount(parent) && rested < limit; ++column) {
                const QModelIndex index = model->index(row, column, parent);
                const QRect cell = view->visualRect(index);
                if (!cell.isValid() || !view->viewport()->rect().contains(cell.center()))
                    continue;
                rest_mouse(view->viewport(), cell.center());
                ++rested;
            }
            const QModelIndex first = model->index(row, 0, parent);
            if (depth < 16 && model->hasChildren(first))
                walk(first, depth + 1);
        }
    };
    walk(view->rootIndex(), 0);
    return rested;
}

// The mouse resting on every visible widget under root that has a tool tip, and on
// every cell of its visible item views: the tool tips as Qt would show them. How
// many places it rested on.
inline int rest_on_everything(QWidget* root)
{
    int rested = 0;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : qAsConst(widgets)) {
        if (!w->isVisible())
            continue;
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            rested += rest_on_cells(view);
        } else if (!w->toolTip().isEmpty()) {
            rest_mouse(w, w->rect().center());
            ++rested;
        }
    }
    return rested;
}

} // namespace testsupport
