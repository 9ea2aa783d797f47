// A label that elides its text at the right to its width less 16 px; the whole
// text is its tooltip.
#pragma once

#include <QtWidgets/QLabel>

class VElidedLabel : public QLabel
{
    Q_OBJECT

public:
    static constexpr int elide_margin = 16;
    explicit VElidedLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString fullText() const { return full_text; }
    void elide();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString full_text;
};
