// The menu behind the top panel's display-profiles button: the manual-mode switch,
// the profiles with the active and the default one marked, creating a profile
// (empty, or from the windows open now) and the profiles' settings. Built afresh
// from the settings and the activator on every run.
#pragma once

#include "core/mixins/logging/writer.h"
#include "displays/layout.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QMenu;
class QPoint;
class QWidget;

namespace displays {

class profiles_menu : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    // A profile name longer than this is cut in the menu.
    static constexpr int max_name_length = 22;

    // `window` parents the menu and the profile editor; a null member of `with`
    // takes the process-wide object.
    profiles_menu(QWidget* window, layout* profile_layout, QObject* parent = nullptr,
                  const layout_services& with = layout_services());

    // Runs the menu modally at the global point.
    void exec(const QPoint& position);

    // The menu text of a profile name: over max_name_length characters, the first
    // 21 trimmed and "…".
    static QString entry_text(const QString& name);

signals:
    void settings_requested();
    void profiles_changed();

private:
    void select(qint64 profile_id);
    void create_profile(bool from_layout);

    // How many profile entries fit in the menu on the screen at the point, the other
    // entries counted in.
    int profile_rows(QMenu& menu, const QPoint& position) const;
    activator* profiles() const;
    scheduler* schedules() const;
    settings::manager* settings_source() const;

    QPointer<QWidget> window;
    QPointer<layout> profile_layout;
    layout_services with;
};

} // namespace displays
