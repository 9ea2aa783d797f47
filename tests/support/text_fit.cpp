#include "support/text_fit.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QScreen>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QGraphicsSimpleTextItem>
#include <QtWidgets/QGraphicsTextItem>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <algorithm>

namespace testsupport {

namespace {

const QChar ellipsis(0x2026);

QString path_of(const QWidget* widget)
{
    QStringList parts;
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        parts.prepend(QStringLiteral("%1#%2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName()));
    return parts.join(QLatin1Char('/'));
}

// The text as it reads: markup taken out, mnemonic ampersands gone.
QString shown_text(const QString& text, bool rich)
{
    QString plain = text;
    if (rich) {
        QTextDocument document;
        document.setHtml(text);
        plain = document.toPlainText();
    }
    plain.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    plain.remove(QLatin1Char('&'));
    plain.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return plain;
}

int widest_line(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// A server's name elided to its room, the whole of it in the tool tip.
bool elided_with_tip(const QString& text, const QString& tip)
{
    if (!text.endsWith(ellipsis) || tip.isEmpty())
        return false;
    return tip.startsWith(text.left(text.size() - 1).trimmed());
}

void check_label(const QLabel* label, QVector<cut_text>& found)
{
    if (label->text().isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull())
        return;
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    const QString text = shown_text(label->text(), rich);
    if (elided_with_tip(text, label->toolTip()))
        return;
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                      -label->margin());
    if (label->wordWrap()) {
        const int needs = label->heightForWidth(label->width());
        if (needs > label->height() + 1)
            found.append({path_of(label), text, needs, label->height()});
        // One word wider than the whole room is cut all the same.
        const QFontMetrics metrics(label->font());
        for (const QString& word : text.split(QRegExp(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            if (metrics.horizontalAdvance(word) > room.width() + 1) {
                found.append({path_of(label), word, metrics.horizontalAdvance(word), room.width()});
                break;
            }
        }
        return;
    }
    const QFontMetrics metrics(label->font());
    const int needs = widest_line(metrics, text) + label->indent() * (label->indent() > 0 ? 1 : 0);
    if (needs > room.width() + 1)
        found.append({path_of(label), text, needs, room.width()});
    const int lines = text.count(QLatin1Char('\n')) + 1;
    const int tall = metrics.height() * lines;
    if (tall > room.height() + 2)
        found.append({path_of(label), text, tall, room.height()});
}

void check_push_button(const QPushButton* button, QVector<cut_text>& found)
{
    const QString text = shown_text(button->text(), false);
    if (text.isEmpty() || elided_with_tip(text, button->toolTip()))
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    option.features = button->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
    if (button->menu())
        option.features |= QStyleOptionButton::HasMenu;
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics metrics(button->font());
    int needs = widest_line(metrics, text);
    if (!button->icon().isNull())
        needs += button->iconSize().width() + 4;
    if (needs > contents.width() + 1)
        found.append({path_of(button), text, needs, contents.width()});
    if (metrics.height() > contents.height() + 2)
        found.append({path_of(button), text, metrics.height(), contents.height()});
}

void check_other_button(const QAbstractButton* button, QVector<cut_text>& found)
{
    const QString text = shown_text(button->text(), false);
    if (text.isEmpty() || elided_with_tip(text, button->toolTip()))
        return;
    if (auto* tool = qobject_cast<const QToolButton*>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return;
    }
    const QSize hint = button->sizeHint();
    if (hint.width() > button->width() + 1)
        found.append({path_of(button), text, hint.width(), button->width()});
}

void check_tabs(const QTabBar* bar, QVector<cut_text>& found)
{
    const QFontMetrics metrics(bar->font());
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QString text = shown_text(bar->tabText(i), false);
        if (text.isEmpty())
            continue;
        QStyleOptionTab option;
        option.initFrom(bar);
        option.rect = bar->tabRect(i);
        option.text = bar->tabText(i);
        option.shape = bar->shape();
        option.icon = bar->tabIcon(i);
        option.iconSize = bar->iconSize();
        const QRect room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
        const int needs = metrics.horizontalAdvance(text);
        if (needs > room.width() + 1)
            found.append({path_of(bar) + QStringLiteral("[%1]").arg(i), text, needs, room.width()});
    }
}

bool has_text(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return !label->text().isEmpty();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return !button->text().isEmpty();
    return qobject_cast<const QTabBar*>(widget) != nullptr;
}

// Whether a parent that does not scroll clips the widget.
void check_clipped(const QWidget* widget, QVector<cut_text>& found)
{
    if (!has_text(widget))
        return;
    QRect rect(QPoint(0, 0), widget->size());
    const QWidget* child = widget;
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        rect.translate(child->pos());
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget())) {
            if (area->viewport() == parent)
                return; // scrolled into view on demand
        }
        const QRect inside = rect & parent->rect();
        if (inside.width() + 1 < rect.width() || inside.height() + 1 < rect.height()) {
            QString text;
            if (auto* label = qobject_cast<const QLabel*>(widget))
                text = label->text();
            else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
                text = button->text();
            found.append({path_of(widget) + QStringLiteral(" cut by ") + path_of(parent), text,
                          std::max(rect.width(), rect.height()),
                          inside.width() + 1 < rect.width() ? inside.width() : inside.height()});
            return;
        }
        if (parent->isWindow())
            return;
        child = parent;
    }
}

void check_window(const QWidget* window, QVector<cut_text>& found)
{
    QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (!area.contains(frame)) {
        found.append({path_of(window) + QStringLiteral(" past the screen's area"), window->windowTitle(),
                      std::max(frame.width(), frame.height()), std::max(area.width(), area.height())});
    }
}

} // namespace

QString cut_text::describe() const
{
    return QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(widget, text).arg(needs).arg(has);
}

QVector<cut_text> cut_texts(const QWidget* window)
{
    QVector<cut_text> found;
    if (!window || !window->isVisible())
        return found;
    QList<const QWidget*> widgets{window};
    for (const QWidget* child : window->findChildren<QWidget*>())
        widgets << child;
    for (const QWidget* widget : qAsConst(widgets)) {
        if (!widget->isVisible() || (widget != window && widget->window() != window))
            continue;
        if (auto* label = qobject_cast<const QLabel*>(widget))
            check_label(label, found);
        else if (auto* push = qobject_cast<const QPushButton*>(widget))
            check_push_button(push, found);
        else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            check_other_button(button, found);
        else if (auto* bar = qobject_cast<const QTabBar*>(widget))
            check_tabs(bar, found);
        if (widget != window)
            check_clipped(widget, found);
    }
    return found;
}

namespace {

QString scene_text(const QGraphicsItem* item)
{
    if (auto* simple = dynamic_cast<const QGraphicsSimpleTextItem*>(item))
        return simple->text();
    if (auto* rich = dynamic_cast<const QGraphicsTextItem*>(item))
        return rich->toPlainText();
    return QString();
}

// Whether the widget holds the other, or is it.
bool holds(const QWidget* outer, const QWidget* inner)
{
    for (const QWidget* w = inner; w; w = w->parentWidget()) {
        if (w == outer)
            return true;
    }
    return false;
}

} // namespace

QVector<cut_text> cut_scene_texts(const QGraphicsView* view)
{
    QVector<cut_text> found;
    if (!view || !view->isVisible() || !view->scene())
        return found;
    const QWidget* viewport = view->viewport();
    // The part of the viewport that shows: inside every parent up to the window.
    QRect visible(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    for (const QWidget* w = viewport->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        visible &= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    struct shown {
        QString text;
        QRect rect; // global
    };
    QVector<shown> texts;
    for (const QGraphicsItem* item : view->scene()->items(Qt::AscendingOrder)) {
        const QString text = scene_text(item);
        if (text.isEmpty() || !item->isVisible())
            continue;
        const QRect in_view = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
        const QRect global(viewport->mapToGlobal(in_view.topLeft()), in_view.size());
        if (!global.intersects(visible))
            continue; // out of sight altogether, not cut
        // A pixel of the font's bearing may pass the edge unseen.
        const QRect inside = global & visible;
        if (inside.width() + 2 < global.width() || inside.height() + 2 < global.height()) {
            found.append({path_of(view) + QStringLiteral(" scene text cut by the view's edge"), text,
                          global.width(), inside.width()});
        }
        texts.append({text, global});
    }
    // Texts over texts: the ink of two texts meets where their rectangles overlap by
    // more than their bearings.
    for (int i = 0; i < texts.size(); ++i) {
        for (int j = i + 1; j < texts.size(); ++j) {
            const QRect both = texts.at(i).rect.adjusted(1, 2, -1, -2) & texts.at(j).rect.adjusted(1, 2, -1, -2);
            if (!both.isEmpty()) {
                found.append({path_of(view) + QStringLiteral(" scene text over \"%1\"").arg(texts.at(j).text),
                              texts.at(i).text, texts.at(i).rect.width(), texts.at(i).rect.width() - both.width()});
            }
        }
    }
    // Widgets of the window over the view.
    const QWidget* window = view->window();
    QList<const QWidget*> others;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isVisible() && w->window() == window && !w->graphicsProxyWidget() && !holds(w, view) && !holds(view, w)
            && (has_text(w) || qobject_cast<const QAbstractButton*>(w)))
            others << w;
    }
    for (const shown& text : qAsConst(texts)) {
        for (const QWidget* w : qAsConst(others)) {
            const QRect rect(w->mapToGlobal(QPoint(0, 0)), w->size());
            const QRect both = rect & text.rect.adjusted(1, 2, -1, -2);
            if (!both.isEmpty()) {
                found.append({path_of(view) + QStringLiteral(" scene text under ") + path_of(w), text.text,
                              text.rect.width(), text.rect.width() - both.width()});
            }
        }
    }
    return found;
}

QVector<cut_text> cut_texts_of_all_windows()
{
    QVector<cut_text> found;
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible()) {
            check_window(top, found);
            found += cut_texts(top);
        }
    }
    return found;
}

QVector<cut_text> outside_screen(const QWidget* window)
{
    QVector<cut_text> found;
    if (window && window->isVisible())
        check_window(window, found);
    return found;
}

QString describe(const QVector<cut_text>& found)
{
    QStringList lines;
    for (const cut_text& one : found)
        lines << one.describe();
    return lines.join(QLatin1Char('\n'));
}

QVector<QRect> covered(const QWidget* window, const QVector<QRect>& keep_free)
{
    QVector<QRect> hit;
    if (!window || !window->isVisible())
        return hit;
    const QRect frame = window->frameGeometry();
    for (const QRect& rect : keep_free) {
        if (frame.intersects(rect))
            hit << rect;
    }
    return hit;
}

} // namespace testsupport
