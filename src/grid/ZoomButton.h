// The digital-zoom button of a camera cell: opens the zoom pad (in the owner's
// layout or in a small window above the button) and turns every request into
// zoomed(plus); the cell applies the steps and reports the factor back.
#pragma once

#include <QtWidgets/QPushButton>

#include <functional>

class PopupFrame;
class QVBoxLayout;
class VZoomPanel;

class ZoomButton : public QPushButton
{
    Q_OBJECT

public:
    // The popup stands this far above the button.
    static constexpr int popup_gap = 10;

    // (panel, shown, before), as for the PTZ button.
    using placer_fn = std::function<void(QWidget* panel, bool shown, bool before)>;

    explicit ZoomButton(QWidget* parent = nullptr);
    ~ZoomButton() override;

    // A non-null container means embedded mode and must come with a placer.
    void set_container(QWidget* container, placer_fn placer);

    // The pad is built when it is first shown (or asked for here); nullptr before.
    VZoomPanel* panel() const { return m_panel; }
    VZoomPanel* ensure_panel();
    QWidget* popup() const;

signals:
    // true: one step in; false: one step out.
    void zoomed(bool plus);

public slots:
    void buttonClicked();
    void popupWasHidden();
    void on_m_panel_closing();
    void on_m_panel_zooming(bool in);
    void plusButtonClicked();
    void minusButtonClicked();
    // Shows the factor as "x2.5".
    void zoomChanged(double zoom);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    VZoomPanel* m_panel = nullptr;
    PopupFrame* m_popup = nullptr;
    QVBoxLayout* popup_layout = nullptr;
    placer_fn placer;
    QWidget* container = nullptr;
};
