// The registry of the windows' style sheets: loads the resource sheets once,
// composes each registered window's sheet (with the branding's custom rules
// last), preprocesses it and sets it; replaces sheets at run time.
#pragma once

#include "core/mixins/logging/writer.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QIcon;
class QLayout;
class QWidget;

namespace settings {
class app_settings;
}

namespace styling {

class facility : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    struct target_object {
        QWidget* widget = nullptr; // not owned
        bool dialog = false;       // a QDialog: takes part in modality changes
    };

    struct target {
        QStringList stylesheets; // in the order applied; fixed by the first registration
        QList<target_object> objects;
    };

    struct analyze_record {
        QString object_name;
        QString class_name;
        bool layout = false;
        bool spacer = false;
        QList<analyze_record> children;
    };

    // Name of the branding's custom rules sheet, composed after every target's sheets.
    static const QString custom_styles;

    // The process-wide registry (GUI thread), created on the first call from the
    // application settings of the settings manager, never destroyed.
    static facility* instance();

    // A registry of its own that takes the custom rules file from these
    // settings; the process uses instance(), tests make their own.
    explicit facility(const settings::app_settings& app);
    ~facility() override = default;

    // Registers the widget under the target identifier and styles it at once.
    // The first registration under an identifier fixes the target's sheets;
    // every named sheet is loaded all the same.
    void add(const QString& identifier, QWidget* widget, const QStringList& sheets);
    // Forgets the widget in every target that holds it (runs by itself when a
    // registered widget is destroyed).
    void remove(QObject* object);

    // Sets the composed sheet on every widget of the target.
    void restyle(const QString& identifier);
    // Sets the target's composed sheet on one widget.
    void restyle(const QString& identifier, QWidget* widget);
    // Applied: the sheet set on the target's first widget; otherwise the
    // composed and preprocessed sheet of the target.
    QString style(const QString& identifier, bool applied);
    // Preprocesses a text, after the "global" sheet when with_global is set;
    // registers nothing.
    QString compose(const QString& css, bool with_global);

    // Raw text of a loaded sheet.
    QString stylesheet(const QString& identifier) const;
    // Why update_stylesheet left a sheet as it was.
    enum class update_error {
        none,
        not_found, // no sheet of that name is loaded
        too_large, // the text, alone or in a target's sheets, would expand beyond
                   // parser::max_expanded_length
    };
    // Replaces a loaded sheet's text and restyles every target that names it. A text
    // that no target could use is refused with a warning: the previous text stays,
    // and so does every window's look.
    update_error update_stylesheet(const QString& identifier, const QString& text);
    // Sets the text as it is on every widget of the target.
    void update_target(const QString& identifier, const QString& css);

    QStringList targets() const;
    QStringList stylesheets() const;

    // Whether the target holds a dialog.
    bool modal(const QString& identifier) const;
    // Sets the window modality of the target's dialogs.
    void set_modal(const QString& identifier, Qt::WindowModality modality);

    // Sets the application icon and passes it on to the registered windows.
    void set_window_icon(const QIcon& icon);

    // The widget trees of the target's widgets.
    QList<analyze_record> analyze(const QString& identifier) const;

private:
    void object_destroyed(QObject* object);
    // Takes the widget out of one target, dropping the target when it empties.
    void drop_from_target(const QString& identifier, QObject* object);
    const target* find_target(const QString& function, const QString& identifier) const;
    const target* find_dialog_target(const QString& function, const QString& identifier) const;
    // The target's sheets, then the custom rules, preprocessed; without the
    // custom rules when they would make it expand too far, empty when even
    // the target's own sheets would.
    QString composed(const QString& identifier, const target& t) const;
    void load(const QString& identifier);

    QMap<QString, QString> m_stylesheets;
    QMap<QString, target> m_targets;
    QMap<QWidget*, QString> objects; // widget -> identifier of its latest registration
};

} // namespace styling
