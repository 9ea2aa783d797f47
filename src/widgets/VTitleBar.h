// The caption strip of a frameless window: an optional title, three slots for the
// owner's widgets and the minimise, maximise and close buttons, which it reports
// through signals instead of acting on the window.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;

class VTitleBar : public QWidget
{
    Q_OBJECT

public:
    // 0: the main window's 48-pixel caption; 1: the 30-pixel caption of dialogs and
    // floating windows.
    enum TitleBarMode { MainCaption = 0, CompactCaption = 1 };

    // Share of the colour values that the icons keep while the window is inactive.
    static constexpr double inactive_shade = 0.4;

    // `window` is the window whose flags decide which caption buttons show; after
    // construction a zero-delay step shows them.
    VTitleBar(QWidget* window, QWidget* parent);

    bool isActive() const { return active; }
    bool isMaximized() const { return maximized; }
    TitleBarMode mode() const { return current_mode; }

signals:
    void showMinimized();
    void showNormal();
    void showMaximized();
    void closeWindow();

public slots:
    void setTitle(const QString& title);
    void setActive(bool value);
    void setMaximized(bool value);
    void setTitleAlignment(Qt::Alignment alignment);
    Qt::Alignment titleAlignment() const;
    void setLeftTitleBarWidget(QWidget* widget);
    void setRightTitleBarWidget(QWidget* widget);
    void setCenterTitleBarWidget(QWidget* widget);
    void setMode(TitleBarMode mode);
    int leftWidth() const;
    int rightWidth() const;
    bool isMinimizedButtonEnabled() const;
    bool isMaximizeButtonEnabled() const;
    QRect minimizeButtonRect() const;
    QRect maximizeButtonRect() const;
    QRect closeButtonRect() const;
    // Keeps the centre slot in the middle of the whole bar.
    void updateWindow();

public:
    // The containers of the slots and of the caption buttons (title-bar coordinates).
    QWidget* leftContainer() const { return left_container; }
    QWidget* rightContainer() const { return right_container; }
    QWidget* centerContainer() const { return center_container; }
    QWidget* buttonsContainer() const { return buttons; }
    QLabel* titleLabel() const { return title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeWidget(QWidget* container, QPointer<QWidget>& slot, QWidget* widget);
    void showButtons();
    void updateIcons();
    QPushButton* makeButton(const QString& name, const QString& accessible);

    QPointer<QWidget> window;
    bool active = true;
    bool maximized = false;
    TitleBarMode current_mode = MainCaption;
    QLabel* title;
    QWidget* left_container;
    QWidget* center_container;
    QWidget* right_container;
    QWidget* buttons;
    QHBoxLayout* buttons_layout;
    QPushButton* minimize_btn;
    QPushButton* maximize_btn;
    QPushButton* close_btn;
    QSpacerItem* first_spacer;
    QSpacerItem* second_spacer;
    QPointer<QWidget> left_widget;
    QPointer<QWidget> center_widget;
    QPointer<QWidget> right_widget;
};
