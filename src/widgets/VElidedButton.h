// A tool button whose drawn text is elided to its width less 36 px.
#pragma once

#include <QtWidgets/QToolButton>

class VElidedButton : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int elide_margin = 36;
    static constexpr int hint_margin = 44;
    explicit VElidedButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The text as drawn at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
