#include "grid/VEventInfoOverlay.h"

#include "core/utils/markup.h"

#include <QtCore/QEvent>
#include <QtCore/QStringList>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

VEventInfoOverlay::VEventInfoOverlay(QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VEventInfoOverlay"));
    resize(400, 300);
    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(8, 8, 8, 8);
    top = new QLabel(this);
    top->setObjectName(QStringLiteral("top"));
    // The event's header and description are the server's texts.
    top->setTextFormat(Qt::PlainText);
    image = new QLabel(this);
    image->setObjectName(QStringLiteral("image"));
    bottom = new QLabel(this);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setTextFormat(Qt::PlainText);
    main->addWidget(top);
    main->addWidget(image, 1);
    main->addWidget(bottom);
    QMetaObject::connectSlotsByName(this);
    if (parent)
        parent->installEventFilter(this);
}

bool VEventInfoOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fit();
    return QWidget::eventFilter(watched, event);
}

void VEventInfoOverlay::show_text(QLabel* label, const QString& text)
{
    if (!parentWidget()) {
        label->setText(text);
        label->adjustSize();
        return;
    }
    const QMargins margins = layout()->contentsMargins();
    const int room = parentWidget()->width() - 2 * x() - margins.left() - margins.right();
    QStringList lines = text.split(QLatin1Char('\n'));
    bool cut = false;
    for (QString& line : lines) {
        const QString shown = label->fontMetrics().elidedText(line, Qt::ElideRight, qMax(room, 0));
        cut = cut || shown != line;
        line = shown;
    }
    label->setText(lines.join(QLatin1Char('\n')));
    label->setToolTip(cut ? utils::plain_tooltip(text) : QString());
    label->adjustSize();
}

void VEventInfoOverlay::fit()
{
    show_text(top, top_text);
    if (!bottom_text.isEmpty())
        show_text(bottom, bottom_text);
    adjustSize();
}

void VEventInfoOverlay::clear()
{
    top_text.clear();
    bottom_text.clear();
    top->clear();
    image->clear();
    bottom->clear();
    bottom->hide();
    image->hide();
}

void VEventInfoOverlay::set_top_text(const QString& text)
{
    top_text = text;
    show_text(top, text);
}

void VEventInfoOverlay::set_bottom_text(const QString& text)
{
    bottom_text = text;
    show_text(bottom, text);
    bottom->setVisible(!text.isEmpty());
}

void VEventInfoOverlay::set_image(const QPixmap& pixmap)
{
    image->setPixmap(pixmap);
    image->setVisible(!pixmap.isNull());
    image->adjustSize();
}
