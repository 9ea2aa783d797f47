// The client's top-level window without the system's caption and frame: the caption
// is our own title bar, and moving, resizing at the edges, maximising by
// double-click and the system menu are handed to the window manager.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QRegion>
#include <QtWidgets/QMainWindow>

class QMenu;

class VFramelessWindow : public QMainWindow
{
    Q_OBJECT

public:
    // What a point of the window is to the window manager.
    enum hit_code : int {
        hit_client = 1,
        hit_caption = 2,
        hit_left = 10,
        hit_right = 11,
        hit_top = 12,
        hit_top_left = 13,
        hit_top_right = 14,
        hit_bottom = 15,
        hit_bottom_left = 16,
        hit_bottom_right = 17,
    };

    // The commands of the system menu.
    enum system_command : int {
        command_restore = 1,
        command_move,
        command_size,
        command_minimize,
        command_maximize,
        command_close,
    };

    static constexpr int default_title_bar_height = 30;
    // Width of the resize border in logical pixels.
    static constexpr int border_width = 8;

    // A top-level window (never a Qt child). With an owner it gets no minimise and
    // maximise buttons. The first construction in the process reads the user setting
    // "use_system_title_bar" once; it holds until the process ends.
    explicit VFramelessWindow(QWidget* owner = nullptr);
    ~VFramelessWindow() override;

    // The system-title-bar choice of this process (false until the first window).
    static bool systemTitleBar();
    // The first window that went through the frameless setup while no other was
    // registered, as long as it lives; null otherwise.
    static VFramelessWindow* mainWindow();
    // The window's hit code of a point in physical pixels relative to the window's
    // top-left corner, for a window of that physical size at that pixel ratio. The
    // caption strip is the title-bar height (logical) high; a point of it inside
    // `masks` (logical pixels) belongs to the widgets. The resize border is
    // round(8 x ratio) wide and exists only on a window that is resizable and not
    // maximised; a full-screen window is client area everywhere.
    static int hitTest(const QPoint& point, const QSize& size, qreal ratio, int title_bar_height,
                       const QRegion& masks, Qt::WindowStates state, bool resizable);
    // The same for a point in this window's logical coordinates.
    int hitTest(const QPoint& position) const;

    QWidget* owner() const;
    // Minimum size below maximum size in either direction.
    bool isResizable() const;
    // Gives a window created with an owner its minimise and maximise buttons back.
    void addMinMaxButtons();
    // Leaves full screen for the state before it (maximised or normal).
    void showNormalOrMaximized();
    // Shows the system menu at a global point and runs the chosen command.
    void showSystemMenu(int x, int y);
    // The system menu as it would show now, its actions' data the commands; the
    // caller owns it.
    QMenu* createSystemMenu();
    // Runs a command of the system menu from the event loop.
    void runSystemCommand(int command);

public slots:
    void setTitleBarHeight(int height);
    int titleBarHeight() const;
    QRect titleBarRect() const;
    void setTitleBarMask(const QRegion& mask);
    void setMinimizeMask(const QRegion& mask);
    void setMaximizeMask(const QRegion& mask);
    void setCloseMask(const QRegion& mask);
    QRegion titleBarMask() const;
    QRegion minimizeMask() const;
    QRegion maximizeMask() const;
    QRegion closeMask() const;
    void setFixedSize(int w, int h);
    void setFixedSize(const QSize& size);
    void activateWindow();
    void showMaximized();
    void showFullScreen();
    // The nearest ancestor of the widget (not the widget) with that object name.
    static QWidget* findParentByName(QWidget* widget, const QString& name);
    // The frameless window of the widget, else the active window when it is one,
    // else the main window; null when none.
    static VFramelessWindow* ownerWindow(QWidget* widget);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window manager's interactive move and resize (tests watch them).
    virtual void startSystemMove();
    virtual void startSystemResize(Qt::Edges edges);

private:
    void setupFrameless();
    void watchWindowHandle();
    bool handleMouse(QMouseEvent* event);
    void setEdgeCursor(int code);
    void restoreCursor();

    QPointer<QWidget> owner_window;
    int title_bar_height = default_title_bar_height;
    QRegion title_bar_mask;
    QRegion minimize_mask;
    QRegion maximize_mask;
    QRegion close_mask;
    Qt::WindowStates saved_state = Qt::WindowNoState;
    QPointer<QWindow> watched_handle;
    bool caption_pressed = false;
    QPoint caption_press_position;
    bool caption_right_pressed = false;
    bool override_cursor = false;
};
