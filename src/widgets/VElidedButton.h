// A tool button whose drawn text is elided to its width less 36 px. While elided,
// the mouse resting on it shows the whole text as written (a server's name), then
// the button's own tool tip (plain text) when that does not hold it already.
#pragma once

#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtWidgets/QToolButton>

class QStyleOptionToolButton;

class VElidedButton : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int elide_margin = 36;
    static constexpr int hint_margin = 44;
    explicit VElidedButton(QWidget* parent = nullptr);
    // Characters kept before the "…" where the text is elided to its least readable form.
    static constexpr int least_chars = 3;
    QSize sizeHint() const override;
    // The least width at which the text still reads: its first least_chars and "…"
    // (the whole text where that is shorter), never over the size hint.
    int least_width() const;
    // The text as drawn at the current width.
    QString shownText() const;

protected:
    // The button lies over live video in the player cells, so it is painted again
    // with every picture under it. A new look is drawn by the style straight, and
    // once more into a picture of the button's own (rendered after the paint, so
    // that a style sheet draws it as on screen), which is painted until what the
    // style is told, the style or a property of the button changes.
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What the style is told, and the style: the picture is drawn again when it changes.
    struct look {
        QString text;
        int state = 0;
        int features = 0;
        QSize size;
        qint64 icon = 0;
        qint64 palette = 0;
        QFont font;
        int button_style = 0;
        int arrow = 0;
        QSize icon_size;
        int direction = 0;
        int sub_controls = 0;
        int active_sub_controls = 0;
        const QStyle* style = nullptr;
        qreal ratio = 1;
        bool operator==(const look& o) const;
    };

    look look_of(const QStyleOptionToolButton& option) const;
    // The style's option with the elided text.
    void make_option(QStyleOptionToolButton* option);
    void make_picture();

    QPixmap drawn;
    look drawn_look;
    bool making_picture = false;
    bool picture_pending = false;
    // The elided text for this text, width and font.
    QString elided;
    QString elided_from;
    int elided_width = -1;
    QFont elided_font;
};
