#include "grid/VZoomPanel.h"

#include "grid/player_icons.h"

#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>

namespace {

QPushButton* make_zoom_button(QWidget* parent, const char* name, const char* icon, const QString& tooltip,
                         const QString& accessible)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(VZoomPanel::button_side, VZoomPanel::button_side);
    button->setIconSize(QSize(VZoomPanel::icon_side, VZoomPanel::icon_side));
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setToolTip(tooltip);
    button->setAccessibleName(accessible);
    button->setText(QString());
    return button;
}

} // namespace

VZoomPanel::VZoomPanel(QWidget* parent)
    : QWidget(parent)
{
    init_player_button_icons();
    setObjectName(QStringLiteral("VZoomPanel"));
    resize(50, 133);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMaximumSize(184, 184);

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_4"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* top = new QVBoxLayout();
    top->setObjectName(QStringLiteral("verticalLayout"));
    top->setSpacing(0);
    top->setContentsMargins(0, 0, 0, 0);
    auto* widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    auto* buttons = new QVBoxLayout(widget);
    buttons->setObjectName(QStringLiteral("verticalLayout_2"));
    buttons->setSpacing(4);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(make_zoom_button(widget, "zoom_in_btn", ":/svg/add.svg", QStringLiteral("Приблизить"),
                                   QStringLiteral("Приблизить")));
    buttons->addWidget(make_zoom_button(widget, "zoom_out_btn", ":/svg/remove.svg", QStringLiteral("Отдалить"),
                                   QStringLiteral("Отдалить")));
    top->addWidget(widget);
    outer->addLayout(top);
    outer->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* bottom = new QVBoxLayout();
    bottom->setObjectName(QStringLiteral("verticalLayout_3"));
    bottom->addWidget(
        make_zoom_button(this, "close_btn", ":/svg/zoom.svg", QString(), QStringLiteral("Закрыть панель увеличения")));
    outer->addLayout(bottom);

    QMetaObject::connectSlotsByName(this);

    for (QPushButton* button : findChildren<QPushButton*>()) {
        QPixmap pixmap = button->icon().pixmap(QSize(icon_side, icon_side), QIcon::Normal, QIcon::Off);
        if (!pixmap.isNull()) {
            QPainter painter(&pixmap);
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(pixmap.rect(), Qt::white);
        }
        button->setIcon(QIcon(pixmap));
    }
}

VZoomPanel::~VZoomPanel() = default;

void VZoomPanel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
}

void VZoomPanel::on_zoom_in_btn_clicked()
{
    emit zooming(true);
}

void VZoomPanel::on_zoom_out_btn_clicked()
{
    emit zooming(false);
}

void VZoomPanel::on_close_btn_clicked()
{
    emit closing();
}
