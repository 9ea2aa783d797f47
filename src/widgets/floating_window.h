// Base of a detachable window (grid, alarm monitor, events journal, report,
// monitoring screens, zone control): it knows what it shows (kind and ident),
// turns its top-level window's geometry into a floating-window record and back,
// and tells its owner when it closes. The owner stores the records.
#pragma once

#include <QtCore/QString>

#include <functional>

class QWidget;

namespace settings::structures {
class floating_window;
}

namespace mixins {

class floating_window
{
public:
    using callback = std::function<void()>;

    floating_window() = default;
    virtual ~floating_window();
    floating_window(const floating_window&) = delete;
    floating_window& operator=(const floating_window&) = delete;

    virtual bool is_fullscreen() const = 0;
    // Applies a saved record (as a rule restore_geometry on the top-level
    // window, then the full-screen state).
    virtual void restore(const ::settings::structures::floating_window& record) = 0;
    // Replaces the callable that notify_closed runs.
    virtual void set_close_callback(callback function);
    // Enters or leaves full screen; windows without such a mode do nothing.
    virtual void set_fullscreen(bool fullscreen) = 0;
    // The record to store (as a rule to_settings of the top-level window).
    virtual ::settings::structures::floating_window save() const = 0;

    // What the window shows: a floating-window kind and its ident text.
    void set_ident(int kind, const QString& ident);
    // Nothing shown: kind 0, empty ident.
    void reset_ident();

    // Gives the window the record's rectangle, or the same size at (100, 100)
    // when its top-left point lies on no screen; a maximized record maximizes
    // the window once the event loop runs. Nothing for a null window.
    static void restore_geometry(QWidget* window, const ::settings::structures::floating_window& record);
    // The kind, the ident and the window's geometry (not its frame) with its
    // maximized state and the given full-screen flag.
    ::settings::structures::floating_window to_settings(const QWidget* window, bool fullscreen) const;

    // Closes the top-level window when this object is a widget.
    void close_window();
    // Runs the close callback when one is set (from the window's close handling).
    void notify_closed();

protected:
    QString ident;
    int kind = 0;
    callback close_callback;
};

} // namespace mixins
