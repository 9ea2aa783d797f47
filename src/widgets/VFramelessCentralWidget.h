// The central widget of every frameless window: the thin frame, the title bar above
// the content, the owner's widgets in the title bar, the window's state mirrored
// into the title bar, and the window's caption masks and title-bar height kept
// current so that only the empty parts of the title bar count as caption.
#pragma once

#include "widgets/VTitleBar.h"

#include <QtCore/QPointer>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

class QFrame;
class QTimer;
class VFramelessWindow;

namespace utils {
class clock;
}

class VFramelessCentralWidget : public QWidget
{
    Q_OBJECT

public:
    using TitleBarMode = VTitleBar::TitleBarMode;

    // Delay from a decoration update to the mask update.
    static constexpr int mask_delay_ms = 100;

    // `window` is also the Qt parent; the clock times the mask updates (nullptr:
    // the system clock).
    explicit VFramelessCentralWidget(QWidget* window, utils::clock* clock = nullptr);

    VTitleBar* titleBar() const { return title_bar; }
    QFrame* frame() const { return frame_widget; }

public slots:
    void setCentralWidget(QWidget* widget);
    QWidget* centralWidget() const;
    QWidget* setLeftTitleBarWidget(QWidget* widget, bool transparent_for_mouse = false);
    QWidget* setRightTitleBarWidget(QWidget* widget, bool transparent_for_mouse = false);
    QWidget* setCenterTitleBarWidget(QWidget* widget, bool transparent_for_mouse = false);
    QWidget* centerTitleBarWidget() const;
    void setTitleBarMask(const QRegion& mask);
    void setTitleAlignment(Qt::Alignment alignment);
    Qt::Alignment titleAlignment() const;
    void setTitleVisible(bool visible);
    void setTitleBarMode(TitleBarMode mode);
    int titleBarHeight() const;
    void updateWindow();
    // The decoration and mask updates, which otherwise follow the window's changes.
    void updateDecoration();
    void updateMasks();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct slot_widget {
        QPointer<QWidget> widget;
        bool transparent = false;
    };

    QWidget* placeTitleBarWidget(slot_widget& slot, QWidget* widget, bool transparent);
    QRegion widgetRegion(const slot_widget& slot, const QPoint& container_position, bool extend) const;
    void scheduleMasks(int delay_ms);
    bool windowShown() const;

    utils::clock* clock;
    QPointer<QWidget> window;
    QWidget* content;
    QPointer<QWidget> central;
    QTimer* update_timer;
    QRegion custom_title_mask;
    slot_widget left;
    slot_widget right;
    slot_widget center;
    QFrame* frame_widget;
    VTitleBar* title_bar;
    bool title_visible = true;
};
