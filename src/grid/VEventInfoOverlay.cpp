#include "grid/VEventInfoOverlay.h"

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
}

void VEventInfoOverlay::clear()
{
    top->clear();
    image->clear();
    bottom->clear();
    bottom->hide();
    image->hide();
}

void VEventInfoOverlay::set_top_text(const QString& text)
{
    top->setText(text);
    top->adjustSize();
}

void VEventInfoOverlay::set_bottom_text(const QString& text)
{
    bottom->setText(text);
    bottom->setVisible(!text.isEmpty());
    bottom->adjustSize();
}

void VEventInfoOverlay::set_image(const QPixmap& pixmap)
{
    image->setPixmap(pixmap);
    image->setVisible(!pixmap.isNull());
    image->adjustSize();
}
