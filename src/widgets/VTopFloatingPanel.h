// Base of the control strips at the top of the full-screen-capable windows: a row of
// the window's body in normal mode, and in full screen a panel floating over the
// content that shows at once and slides up out of sight.
#pragma once

#include <QtCore/QPoint>
#include <QtWidgets/QWidget>

class QPropertyAnimation;

class VTopFloatingPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int slide_duration_ms = 1000;

    explicit VTopFloatingPanel(QWidget* parent);

    // Shows the full-screen state on the subclass's full-screen button.
    virtual void setFullscreenChecked(bool checked) = 0;

    // Stops a running slide-out and shows the panel.
    void showPanel();
    // Slides the panel up by its height from its home position; it then hides there.
    void slideOut();
    bool isFloating() const;
    // Stores the flag in the "floating" property and re-polishes the style.
    void setFloating(bool floating);
    // The rectangle's top-left becomes the home position; sets the geometry.
    void setPanelGeometry(const QRect& rect);
    QPoint homePosition() const { return home; }

signals:
    // Asks to enter (true) or leave (false) full screen.
    void fullscreen(bool enter);

protected:
    // Paints the style sheet's background (it follows "floating").
    void paintEvent(QPaintEvent* event) override;

private:
    QPropertyAnimation* slide;
    bool floating = false;
    QPoint home;
};
