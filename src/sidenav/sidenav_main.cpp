#include "sidenav/sidenav_main.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>

namespace delegates {

sidenav_main::sidenav_main(QObject* parent)
    : sidenav(parent)
{
}

QString sidenav_main::counter_text(int count)
{
    if (count >= counter_limit || count < 0)
        return QStringLiteral("99+");
    return QString::number(count);
}

void sidenav_main::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QModelIndex source = source_index(index);
    const bool current = source.data(sidenav_model::current_role).toBool();
    const auto badges =
        index.data(sidenav_model::notifications_role).value<sidenav_model::record_notifications_info>();
    const QString details = index.data(sidenav_model::details_role).toString();
    const int level = depth(index);
    const bool button = has_button(index);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();

    // Background of the whole cell.
    QStyleOptionViewItem background = row_option(option, index, current, false);
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const int width_change = (button ? 0 : strip_width) - strip_width * int(badges.size());
    const QStyleOptionViewItem content = content_option(option, index, current);
    style->drawControl(QStyle::CE_ItemViewItem, &content, painter, option.widget);

    paint_separator(painter, option, index);

    if (!details.isEmpty()) {
        const QFontMetrics metrics(option.font);
        const int left = metrics.horizontalAdvance(content.text) + level * level_indent + 60;
        QRect rect = option.rect;
        rect.setLeft(option.rect.left() + left);
        rect.setWidth(rect.width() + width_change);
        const int room = option.rect.width() + (button ? 0 : strip_width) - left;
        painter->save();
        painter->setFont(option.font);
        painter->setPen(QColor(QLatin1String(details_color)));
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(details, Qt::ElideRight, room));
        painter->restore();
    }

    if (!badges.isEmpty())
        paint_badges(painter, option, index, current, button, badges);

    const QRect bar(option.rect.left(), option.rect.top(), bar_width, option.rect.height());
    if (option.state & QStyle::State_Selected)
        painter->fillRect(bar, QColor(QLatin1String(selected_bar_color)));
    else if (current)
        painter->fillRect(bar, QColor(QLatin1String(current_bar_color)));
}

void sidenav_main::paint_badges(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                bool current, bool button,
                                const sidenav_model::record_notifications_info& badges) const
{
    QRect strip = option.rect;
    if (!button)
        strip.setRight(strip.right() + strip_width);
    strip.setLeft(strip.right() - strip_width);
    for (int i = 0; i < badges.size(); ++i) {
        const auto& badge = badges.at(i);
        if (!badge)
            continue;
        paint_panel(painter, option, index, current, strip);
        if (badge->kind() == sidenav_model::record_notification::counter) {
            const auto* counter = static_cast<const sidenav_model::record_counter*>(badge.get());
            QRect rect(strip.right() - 24, strip.top() + (strip.height() - 16) / 2, 24, 16);
            rect.translate(-(i * strip_width + 4), 0);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(counter->color().isValid() ? counter->color() : QColor(Qt::red));
            painter->drawRoundedRect(rect, 8, 8);
            QFont font = painter->font();
            font.setPixelSize(10);
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(counter->text_color.isValid() ? counter->text_color : QColor(Qt::white));
            painter->drawText(rect.translated(0, 1), Qt::AlignCenter, counter_text(counter->count));
            painter->restore();
        } else {
            const auto* icon = static_cast<const sidenav_model::record_icon*>(badge.get());
            QRect rect(strip.right() - 24, strip.top() + (strip.height() - 24) / 2, 24, 24);
            rect.translate(-(4 + i * strip_width), 0);
            icon->icon().paint(painter, rect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        }
    }
}

QStyleOptionViewItem sidenav_main::content_option(const QStyleOptionViewItem& option, const QModelIndex& index,
                                                 bool current) const
{
    // Icon and name, indented by level; they reach into the button column when
    // there is no button, and give way to the badges.
    const auto badges =
        index.data(sidenav_model::notifications_role).value<sidenav_model::record_notifications_info>();
    const int width_change = (has_button(index) ? 0 : strip_width) - strip_width * int(badges.size());
    QStyleOptionViewItem content = row_option(option, index, current, true);
    content.rect.setLeft(option.rect.left() + depth(index) * level_indent + base_indent);
    content.rect.setWidth(content.rect.width() + width_change);
    return content;
}

QRect sidenav_main::name_rect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QStyleOptionViewItem content = content_option(option, index, false);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The style keeps a margin on either side of the text it draws.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return style->subElementRect(QStyle::SE_ItemViewItemText, &content, widget).adjusted(margin, 0, -margin, 0);
}

QSize sidenav_main::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QFontMetrics metrics(opt.font);
    return QSize(metrics.horizontalAdvance(opt.text) + depth(index) * level_indent + 24, row_height);
}

QWidget* sidenav_main::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return new QLineEdit(parent);
}

void sidenav_main::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    sidenav::destroyEditor(editor, index);
}

void sidenav_main::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(index.data(Qt::DisplayRole).toString());
}

void sidenav_main::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        return;
    QWidget* owner = qobject_cast<QWidget*>(parent());
    const QString text = line->text();
    if (text.isEmpty()) {
        QMessageBox::warning(owner, QStringLiteral("Редактирование"), QStringLiteral("Укажите имя"), QMessageBox::Ok);
        return;
    }
    if (text.size() > max_name_length) {
        QMessageBox::warning(owner, QStringLiteral("Редактирование"), QStringLiteral("Слишком длинное имя"),
                             QMessageBox::Ok);
        return;
    }
    sidenav::setModelData(editor, model, index);
}

void sidenav_main::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    const int indent = depth(index) * level_indent + base_indent;
    QRect rect = option.rect;
    rect.setLeft(option.rect.left() + indent + 31);
    rect.setWidth(option.rect.width() - 33 - indent + (has_button(index) ? 0 : strip_width));
    editor->setGeometry(rect);
}

} // namespace delegates
