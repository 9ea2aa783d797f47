// The button bar of a camera cell. This first form holds the eighteen buttons
// under their object names and which of them each named context makes available;
// the row layout, the icons, the overflow menu and the signals come later.
#pragma once

#include <QtCore/QMap>
#include <QtWidgets/QWidget>

class QToolButton;

class VPlayerButtons : public QWidget
{
    Q_OBJECT

public:
    // Alphabetical by name; `all` only for set_button_available.
    enum btn_type : int {
        all = 0,
        analytics = 1,
        bookmark = 2,
        calendar = 3,
        close = 4,
        devices = 5,
        download = 6,
        events = 7,
        fullscreen = 8,
        message = 9,
        mic = 10,
        ptz = 11,
        quality = 12,
        ratio = 13,
        rotate = 14,
        snapshot = 15,
        timeline = 16,
        volume = 17,
        zoom = 18,
    };
    static constexpr int button_count = 18;
    static constexpr const char* default_context = "default";

    explicit VPlayerButtons(QWidget* parent = nullptr);

    // The button of a type 1..18 ("analytics_btn", …); null otherwise.
    QToolButton* button(btn_type type) const;
    // Availability in a context ("default" when empty); `all` sets every button.
    // The current context's buttons are shown or hidden at once.
    void set_button_available(btn_type type, bool available, const QString& context = QString());
    bool is_button_available(btn_type type, const QString& context = QString()) const;
    void set_context(const QString& context);
    QString context() const { return current; }

private:
    void apply();

    QMap<int, QToolButton*> buttons;
    QMap<QString, QMap<int, bool>> contexts;
    QString current = QString::fromLatin1(default_context);
};
