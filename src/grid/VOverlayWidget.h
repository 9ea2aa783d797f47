// The transparent layer over a camera cell: the current-cell or fault border, the
// merge-selection fill and the rectangle the user drags to centre a PTZ camera.
#pragma once

#include <QtCore/QPoint>
#include <QtWidgets/QWidget>

class VOverlayWidget : public QWidget
{
    Q_OBJECT

public:
    // Width of each border band.
    static constexpr int border_px = 2;
    static constexpr const char* current_colour = "#0795df";
    static constexpr const char* fault_colour = "#df3507";

    explicit VOverlayWidget(QWidget* parent = nullptr);

    // Each setter answers whether the value changed; the owner repaints then.
    bool set_spanned(bool on);
    bool set_merge_selected(bool on);
    bool set_current(bool on);
    bool set_fault(bool on);
    // The PTZ rectangle's corners; a first corner at x or y 0 draws nothing.
    void set_corners(const QPoint& first, const QPoint& second);

    bool spanned() const { return m_spanned; }
    bool merge_selected() const { return m_merge_selected; }
    bool current() const { return m_current; }
    bool fault() const { return m_fault; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_spanned = false;
    bool m_merge_selected = false;
    QPoint second_corner;
    QPoint first_corner;
    bool m_current = false;
    bool m_fault = false;
};
