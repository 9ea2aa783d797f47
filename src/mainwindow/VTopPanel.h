// The header of the main window: the current section's name with the button that
// folds the side navigation and a back button on the left; the camera search and the
// sound, downloads, display profiles, settings and sign-out buttons on the right. Its
// widgets only emit signals; the main window drives its states.
#pragma once

#include <QtWidgets/QWidget>

class QHBoxLayout;
class QPushButton;
class QToolButton;
class VElidedButton;
class VPushButton;
class VSearch;

class VTopPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int panel_height = 48;
    // Widest section name while the back button is hidden.
    static constexpr int section_name_max_width = 500;

    explicit VTopPanel(QWidget* parent = nullptr);

    // The two halves, which the frameless main window moves into its title bar.
    QWidget* leftWidget() const { return left_widget; }
    QWidget* rightWidget() const { return right_widget; }

    void setSectionName(const QString& name);
    void setSideNavCollapsed(bool collapsed);
    void setSideNavWidth(int width);
    void setBackVisible(bool visible);
    void setLogoutVisible(bool visible);
    void setPlaySoundVisible(bool visible);
    void setProfilesVisible(bool visible);
    // The downloads icon tinted with the colour (white for reset).
    void setDownloadsColor(const QColor& color);
    void resetDownloadsColor();
    void setProfilesColor(const QColor& color);

signals:
    void back();
    void engineering_menu(QPoint position);
    void logout_clicked();
    void play_sound();
    void search_changed(QString text);
    void search_clicked(QString text);
    void profiles_clicked();
    void section_clicked();
    void settings_clicked();
    void download_clicked();

private slots:
    void on_section_name_btn_clicked();
    void on_back_btn_clicked();
    void on_search_searching(const QString& text);
    void on_search_find(const QString& text);
    void on_play_sound_btn_clicked();
    void on_download_btn_clicked();
    void on_profiles_btn_clicked();
    void on_settings_btn_clicked();
    void on_settings_btn_ctrl_alt_clicked();
    void on_logout_btn_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateLayout();

    QWidget* left_widget;
    QHBoxLayout* left_layout;
    VElidedButton* section_name_btn;
    QToolButton* back_btn;
    QWidget* right_widget;
    VSearch* search;
    QToolButton* play_sound_btn;
    QPushButton* download_btn;
    QPushButton* profiles_btn;
    VPushButton* settings_btn;
    QPushButton* logout_btn;
    int side_nav_width = 0;
    bool back_visible = false;
};
