// The small widgets that many windows share: each adds one behaviour to a Qt
// base class and shows its state to the style sheets through dynamic properties.
#pragma once

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtGui/QPixmap>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

class QDialogButtonBox;
class QLineEdit;
class QMovie;
class QProgressBar;
class QTimer;

namespace utils {
class clock;
}

namespace widgets {
// Makes the ":svg/" icons available (the resource library is static); once is enough,
// more calls are harmless.
void init_icons();
} // namespace widgets

namespace delegates {

// Draws the separator rows of a combo box's list (QComboBox::insertSeparator) as
// one line in "#4a4c4d", 7 px high; every other row as QStyledItemDelegate does.
class combo_box : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int separator_height = 7;
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static bool is_separator(const QModelIndex& index);
};

} // namespace delegates

// A progress bar with a Cancel button beside it.
class VCancelableProgress : public QWidget
{
    Q_OBJECT

public:
    explicit VCancelableProgress(QWidget* parent = nullptr);

    void setValue(int value);
    void setFormat(const QString& format);
    void setAlignment(Qt::Alignment alignment);
    // Shows or hides the bar; "no_bar" tells the sheet to round the button alone.
    void setBarVisible(bool visible);
    // A 24 px bar and a square red button without text.
    void setSmall(bool small);

signals:
    void cancel();

private slots:
    void on_button_rejected();

private:
    QProgressBar* bar;
    QDialogButtonBox* button;
};

// A label that reports presses.
class VClickableLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A combo box whose separators are thin lines (delegates::combo_box).
class VComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit VComboBox(QWidget* parent = nullptr);
    // "has_side_btn": a button sits at the box's right side.
    void setHasSideBtn(bool has);
};

// A label that elides its text at the right to its width less 16 px; the whole
// text is its tooltip.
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

// A checkable tool button that, unchecked by the program, flashes the "warning"
// style once: from 200 ms to 400 ms after the call.
class VFlashingToolButton : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int flash_ms = 200;
    // Flash times come from `clock` (nullptr: the system clock).
    explicit VFlashingToolButton(QWidget* parent = nullptr, utils::clock* clock = nullptr);
    void uncheckAndFlash();

private slots:
    void blinker();

private:
    void schedule();
    utils::clock* clock;
    bool lit = false;
    bool flashing = false;
};

// A button that reports press and release as pressed(true/false); a release comes
// no sooner than the minimum hold time after the press.
class VHoldButton : public QPushButton
{
    Q_OBJECT

public:
    // Times come from `clock` (nullptr: the system clock).
    explicit VHoldButton(QWidget* parent = nullptr, utils::clock* clock = nullptr);
    void setMinHoldTime(quint32 ms);

signals:
    void pressed(bool pressed);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    utils::clock* clock;
    QDateTime press_time;
    quint32 min_hold_ms = 0;
};

// A logo: a still picture scaled to the label's width, or an animation played
// at that width.
class VLogoLabel : public QLabel
{
    Q_OBJECT

public:
    explicit VLogoLabel(QWidget* parent = nullptr);
    void setLogo(const QString& path);
    QString logoPath() const { return logo_path; }
    bool animated() const { return movie != nullptr; }

signals:
    void logo_changed(QString path, bool animated);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QMovie* movie = nullptr;
    QBuffer device;
    QByteArray bytes;
    QPixmap pixmap_loaded;
    QString logo_path;
};

// A push button with Ctrl+click and Ctrl+Alt+click signals in place of a click.
class VPushButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

signals:
    void ctrl_alt_clicked();
    void ctrl_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A search field with a clear and a find button.
class VSearch : public QWidget
{
    Q_OBJECT

public:
    explicit VSearch(QWidget* parent = nullptr);
    QString text() const;
    void setFindOnEnter(bool on);

signals:
    void find(QString text);
    void searching(QString text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_input_textChanged(const QString& text);
    void on_clear_btn_clicked();
    void on_find_btn_clicked();

private:
    bool find_on_enter = true;
    QLineEdit* input;
    QPushButton* clear_btn;
    QPushButton* find_btn;
};

// A tool button whose drawn text is elided to its width less 36 px.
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

// A frameless popup (or tool window) that reports being hidden.
class PopupFrame : public QWidget
{
    Q_OBJECT

public:
    explicit PopupFrame(bool popup, QWidget* parent = nullptr);

signals:
    void wasHidden();

protected:
    void hideEvent(QHideEvent* event) override;
};
