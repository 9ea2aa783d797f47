#include "widgets/VTitleBar.h"

#include "core/utils/widgets.h"
#include "widgets/icons.h"

#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QStyleOption>

namespace {

struct mode_sizes {
    int height;
    int button;
    int icon;
};

mode_sizes sizes_of(VTitleBar::TitleBarMode mode)
{
    if (mode == VTitleBar::CompactCaption)
        return {30, 30, 16};
    return {48, 48, 24};
}

QIcon shaded(const QIcon& icon, const QSize& size, bool active)
{
    if (active)
        return icon;
    QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            line[x] = qRgba(qRound(qRed(pixel) * VTitleBar::inactive_shade),
                            qRound(qGreen(pixel) * VTitleBar::inactive_shade),
                            qRound(qBlue(pixel) * VTitleBar::inactive_shade), qAlpha(pixel));
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

QWidget* make_container(QWidget* parent, const QString& name)
{
    auto* container = new QWidget(parent);
    container->setObjectName(name);
    container->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    container->hide();
    container->setEnabled(false);
    return container;
}

} // namespace

VTitleBar::VTitleBar(QWidget* window, QWidget* parent)
    : QWidget(parent)
    , window(window)
    , title(new QLabel(this))
    , left_container(make_container(this, QStringLiteral("left_container")))
    , center_container(make_container(this, QStringLiteral("center_container")))
    , right_container(make_container(this, QStringLiteral("right_container")))
    , buttons(new QWidget(this))
    , buttons_layout(new QHBoxLayout(buttons))
    , minimize_btn(makeButton(QStringLiteral("titlebar_minimize_btn"), QStringLiteral("Свернуть окно")))
    , maximize_btn(makeButton(QStringLiteral("titlebar_maximize_btn"), QStringLiteral("Развернуть окно")))
    , close_btn(makeButton(QStringLiteral("titlebar_close_btn"), QStringLiteral("Закрыть окно")))
    , first_spacer(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum))
    , second_spacer(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum))
{
    widgets::init_icons();
    setObjectName(QStringLiteral("VTitleBar"));
    setStyleSheet(utils::load_stylesheet(QStringLiteral("VTitleBar"), true));

    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText); // window titles carry camera and view names
    title->setContentsMargins(6, 0, 0, 0);
    title->hide();

    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    buttons_layout->setContentsMargins(0, 0, 0, 0);
    buttons_layout->setSpacing(0);
    buttons_layout->addWidget(minimize_btn);
    buttons_layout->addWidget(maximize_btn);
    buttons_layout->addWidget(close_btn);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(left_container);
    layout->addStretch();
    layout->addSpacerItem(first_spacer);
    layout->addWidget(center_container);
    layout->addSpacerItem(second_spacer);
    layout->addStretch();
    layout->addWidget(right_container);
    layout->addWidget(buttons);

    connect(minimize_btn, &QPushButton::clicked, this, &VTitleBar::showMinimized);
    connect(maximize_btn, &QPushButton::clicked, this, [this] {
        if (maximized)
            emit showNormal();
        else
            emit showMaximized();
    });
    connect(close_btn, &QPushButton::clicked, this, &VTitleBar::closeWindow);

    setMode(MainCaption);
    QTimer::singleShot(0, this, &VTitleBar::showButtons);
}

QPushButton* VTitleBar::makeButton(const QString& name, const QString& accessible)
{
    auto* button = new QPushButton(buttons);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty("caption", true);
    button->hide();
    return button;
}

void VTitleBar::showButtons()
{
    minimize_btn->setVisible(isMinimizedButtonEnabled());
    maximize_btn->setVisible(isMaximizeButtonEnabled());
    close_btn->setVisible(true);
    buttons->adjustSize();
}

void VTitleBar::setTitle(const QString& text)
{
    title->setText(text);
}

void VTitleBar::setActive(bool value)
{
    active = value;
    updateIcons();
}

void VTitleBar::setMaximized(bool value)
{
    maximized = value;
    updateIcons();
}

void VTitleBar::setTitleAlignment(Qt::Alignment alignment)
{
    title->setAlignment(alignment);
}

Qt::Alignment VTitleBar::titleAlignment() const
{
    return title->alignment();
}

void VTitleBar::setLeftTitleBarWidget(QWidget* widget)
{
    placeWidget(left_container, left_widget, widget);
}

void VTitleBar::setRightTitleBarWidget(QWidget* widget)
{
    placeWidget(right_container, right_widget, widget);
}

void VTitleBar::setCenterTitleBarWidget(QWidget* widget)
{
    placeWidget(center_container, center_widget, widget);
}

void VTitleBar::placeWidget(QWidget* container, QPointer<QWidget>& slot, QWidget* widget)
{
    delete container->layout();
    slot = widget;
    if (widget) {
        auto* grid = new QGridLayout(container);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        grid->addWidget(widget);
    }
    container->setVisible(widget != nullptr);
    container->setEnabled(widget != nullptr);
}

void VTitleBar::setMode(TitleBarMode mode)
{
    current_mode = mode;
    const mode_sizes sizes = sizes_of(mode);
    setFixedHeight(sizes.height);
    for (QPushButton* button : {minimize_btn, maximize_btn, close_btn}) {
        button->setFixedSize(sizes.button, sizes.button);
        button->setIconSize(QSize(sizes.icon, sizes.icon));
    }
    updateIcons();
    buttons->adjustSize();
}

int VTitleBar::leftWidth() const
{
    return left_container->isHidden() ? 0 : left_container->width();
}

int VTitleBar::rightWidth() const
{
    int width = 0;
    for (const QPushButton* button : {minimize_btn, maximize_btn, close_btn}) {
        if (!button->isHidden())
            width += button->width();
    }
    if (!right_container->isHidden())
        width += right_container->width();
    return width;
}

bool VTitleBar::isMinimizedButtonEnabled() const
{
    return window && window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint);
}

bool VTitleBar::isMaximizeButtonEnabled() const
{
    return window && window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
}

QRect VTitleBar::minimizeButtonRect() const
{
    return minimize_btn->isHidden() ? QRect() : minimize_btn->geometry();
}

QRect VTitleBar::maximizeButtonRect() const
{
    return maximize_btn->isHidden() ? QRect() : maximize_btn->geometry();
}

QRect VTitleBar::closeButtonRect() const
{
    return close_btn->isHidden() ? QRect() : close_btn->geometry();
}

void VTitleBar::updateWindow()
{
    const int difference = rightWidth() - leftWidth();
    first_spacer->changeSize(qMax(difference, 0), 0, QSizePolicy::Preferred, QSizePolicy::Expanding);
    second_spacer->changeSize(qMax(-difference, 0), 0, QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout()->invalidate();
}

void VTitleBar::updateIcons()
{
    const QSize size = minimize_btn->iconSize();
    const QString maximize_icon = maximized ? QStringLiteral(":/svg/restore.svg") : QStringLiteral(":/svg/maximize.svg");
    minimize_btn->setIcon(shaded(QIcon(QStringLiteral(":/svg/minimize.svg")), size, active));
    maximize_btn->setIcon(shaded(QIcon(maximize_icon), size, active));
    close_btn->setIcon(shaded(QIcon(QStringLiteral(":/svg/close.svg")), size, active));
}

void VTitleBar::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
