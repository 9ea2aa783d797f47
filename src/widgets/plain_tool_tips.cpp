#include "widgets/plain_tool_tips.h"

#include "core/utils/markup.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>

namespace widgets {

void plain_tool_tips::install()
{
    auto* app = QCoreApplication::instance();
    if (!app || app->findChild<plain_tool_tips*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto* guard = new plain_tool_tips(app);
    guard->setObjectName(QStringLiteral("plain_tool_tips"));
    app->installEventFilter(guard);
}

bool plain_tool_tips::needs_escaping(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return false;
    // What Qt::convertFromPlainText writes: paragraphs and line breaks around text
    // whose "<" are escaped.
    QString rest = text;
    for (const char* tag : {"<p>", "</p>", "<br>", "<br />", "<p style=\"white-space:pre\">"})
        rest.remove(QLatin1String(tag));
    return rest.contains(QLatin1Char('<'));
}

bool plain_tool_tips::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    auto* help = static_cast<QHelpEvent*>(event);
    QString tip;
    QRect area;
    auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
    if (view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(help->pos());
        if (index.isValid()) {
            tip = index.data(Qt::ToolTipRole).toString();
            area = view->visualRect(index);
        }
    } else {
        tip = widget->toolTip();
    }
    if (!needs_escaping(tip))
        return QObject::eventFilter(watched, event);
    QToolTip::showText(help->globalPos(), utils::plain_tooltip(tip), widget, area);
    return true;
}

} // namespace widgets
