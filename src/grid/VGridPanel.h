// The top panel of a grid window: the title and the full-screen button.
#pragma once

#include "widgets/VTopFloatingPanel.h"

class QLabel;
class QToolButton;

class VGridPanel : public VTopFloatingPanel
{
    Q_OBJECT

public:
    explicit VGridPanel(QWidget* parent = nullptr);

    // Checks or unchecks the full-screen button without emitting fullscreen.
    void setFullscreenChecked(bool checked) override;

    QLabel* label() const { return m_label; }
    QToolButton* fullscreen_button() const { return fullscreen_btn; }

private slots:
    void on_fullscreen_btn_clicked();

private:
    QLabel* m_label;
    QToolButton* fullscreen_btn;
};
