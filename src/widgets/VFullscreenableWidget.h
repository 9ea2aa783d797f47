// A window-like area that can be shown full screen on its monitor: a body (an
// optional top panel above a content widget) that either moves into a full-screen
// window of its own while the area shows a placeholder (own-window mode), or stays
// while the area's top-level window goes full screen (window mode). In full screen
// the panel floats over the content, slides away after a while and comes back when
// the cursor reaches the screen's top edge. Esc or closing leaves full screen.
#pragma once

#include <QtWidgets/QWidget>

class QLabel;
class QTimer;
class QVBoxLayout;
class VTopFloatingPanel;

class VFullscreenableWidgetBody : public QWidget
{
    Q_OBJECT

public:
    static constexpr int default_hide_ms = 3000;
    static constexpr int default_poll_ms = 100;
    static constexpr int panel_height = 48;

    explicit VFullscreenableWidgetBody(QWidget* parent = nullptr);

    QVBoxLayout* body_layout() const { return box; }
    VTopFloatingPanel* panel() const { return m_panel; }
    QWidget* content() const { return m_content; }
    bool is_fullscreen() const { return fullscreen; }
    bool is_transparent() const { return transparent; }
    QTimer* hide_timer() const { return hider; }
    QTimer* poll_timer() const { return poller; }
    // The delays of the panel's hiding and of the cursor poll (tests shorten them).
    void set_intervals(int hide_ms, int poll_ms);

signals:
    void exit_fullscreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class VFullscreenableWidget;

    bool panel_active() const;
    void on_hide_timeout();
    void on_poll();

    QVBoxLayout* box;
    bool fullscreen = false;
    VTopFloatingPanel* m_panel = nullptr;
    QTimer* hider;
    QTimer* poller;
    bool transparent = true;
    QWidget* m_content = nullptr;
};

// The full-screen window of own-window mode: the body in a margin-less layout.
class VFullscreenableWidgetParent : public QWidget
{
    Q_OBJECT

public:
    VFullscreenableWidgetParent();

    QVBoxLayout* parent_layout() const { return box; }

signals:
    void exit_fullscreen();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QVBoxLayout* box;
};

class VFullscreenableWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VFullscreenableWidget(QWidget* parent = nullptr);
    // Takes the body back from its full-screen window first, so none outlives it.
    ~VFullscreenableWidget() override;

    // The body's panel (a VTopFloatingPanel) at the top; the old one only leaves the layout.
    // Make the panel and the content with body() as their parent: a widget moved there
    // from another parent is restyled with all its children.
    void set_panel(QWidget* panel);
    // The body's content below the panel; the old one only leaves the layout.
    void set_content(QWidget* content);
    // The panel's "transparent" property.
    void set_transparent(bool transparent);
    // Own-window mode (true) or window mode (false), from the next change on.
    void set_detachable(bool detachable);
    bool is_detachable() const { return detachable; }
    void set_fullscreen(bool fullscreen);
    bool is_fullscreen() const { return fullscreen; }

    VFullscreenableWidgetBody* body() const { return m_body; }
    QLabel* placeholder() const { return m_placeholder; }
    // The full-screen window while the body is in it (own-window mode), else null.
    VFullscreenableWidgetParent* parent_window() const { return parent; }

public slots:
    void on_body_exit_fullscreen();

protected:
    // Called before (with the state being entered) and after a change.
    virtual void fullscreen_changing(bool entering);
    virtual void fullscreen_changed(bool entered);
    void showEvent(QShowEvent* event) override;

private:
    void enter();
    void leave();

    VFullscreenableWidgetBody* m_body;
    bool detachable = true;
    bool fullscreen = false;
    QVBoxLayout* box;
    VFullscreenableWidgetParent* parent = nullptr;
    QLabel* m_placeholder;
};
