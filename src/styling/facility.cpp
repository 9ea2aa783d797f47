#include "styling/facility.h"

#include "styling/parser.h"
#include "core/utils/widgets.h"
#include "settings/app_settings.h"
#include "settings/manager.h"
#include "settings/settings_file.h"

#include <QtCore/QFile>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace styling {

const QString facility::custom_styles = QStringLiteral("_custom_styles");

namespace {

// A branding sheet is a few kilobytes; anything near this is not one.
constexpr qint64 max_custom_rules_bytes = 1024 * 1024;

QString object_text(const QObject* object)
{
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(object), 16, 16, QLatin1Char('0'));
}

QString sheet_header(const QString& identifier)
{
    return QStringLiteral("/* ---------------- CSS file \"%1.css\": ---------------- */").arg(identifier);
}

bool holds(const facility::target& t, const QObject* object)
{
    for (const facility::target_object& o : t.objects) {
        if (o.widget == object)
            return true;
    }
    return false;
}

QString modality_text(Qt::WindowModality modality)
{
    switch (modality) {
    case Qt::NonModal:
        return QStringLiteral("non modal");
    case Qt::WindowModal:
        return QStringLiteral("window modal");
    case Qt::ApplicationModal:
        return QStringLiteral("application modal");
    }
    return QString::number(modality);
}

facility::analyze_record widget_node(QWidget* widget);

facility::analyze_record layout_node(QLayout* layout)
{
    facility::analyze_record node;
    node.object_name = layout->objectName();
    node.class_name = QString::fromLatin1(layout->metaObject()->className());
    node.layout = true;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget()) {
            node.children.append(widget_node(item->widget()));
        } else if (item->layout()) {
            node.children.append(layout_node(item->layout()));
        } else {
            facility::analyze_record spacer;
            spacer.object_name = spacer.class_name = QStringLiteral("spacer");
            spacer.spacer = true;
            node.children.append(spacer);
        }
    }
    return node;
}

facility::analyze_record widget_node(QWidget* widget)
{
    facility::analyze_record node;
    node.object_name = widget->objectName();
    node.class_name = QString::fromLatin1(widget->metaObject()->className());
    if (auto* window = qobject_cast<QMainWindow*>(widget)) {
        if (window->centralWidget())
            node.children.append(widget_node(window->centralWidget()));
    } else if (widget->layout()) {
        node.children.append(layout_node(widget->layout()));
    } else {
        for (QObject* child : widget->children()) {
            if (child->isWidgetType())
                node.children.append(widget_node(static_cast<QWidget*>(child)));
        }
    }
    return node;
}

} // namespace

facility* facility::instance()
{
    static facility* const the_facility = new facility(settings::manager::instance()->app_settings());
    return the_facility;
}

facility::facility(const settings::app_settings& app)
    : mixins::logging::writer(logs::category::core, QStringLiteral("Styling"))
{
    const QString path = app.branding.custom_rules_file;
    if (path.isEmpty())
        return;
    // Only a regular file: a named pipe there must not block the start.
    QFile file(path);
    QString error;
    if (settings::open_regular_file(file, error) != settings::regular_open::opened)
        return;
    const QByteArray bytes = file.read(max_custom_rules_bytes + 1);
    if (bytes.size() > max_custom_rules_bytes) {
        warning(QStringLiteral("facility"), QStringLiteral("Custom rules file \"%1\" is larger than %2 bytes: ignored")
                                                .arg(path)
                                                .arg(max_custom_rules_bytes));
        return;
    }
    m_stylesheets.insert(custom_styles, QString::fromUtf8(bytes));
}

void facility::add(const QString& identifier, QWidget* widget, const QStringList& sheets)
{
    if (!widget)
        return;
    const target_object entry{widget, qobject_cast<QDialog*>(widget) != nullptr};
    auto it = m_targets.find(identifier);
    if (it == m_targets.end()) {
        m_targets.insert(identifier, target{sheets, {entry}});
    } else if (holds(*it, widget)) {
        warning(QStringLiteral("add"), QStringLiteral("Identifier \"%1\" already added").arg(identifier));
        return;
    } else {
        it->objects.append(entry);
    }
    for (const QString& name : sheets)
        load(name);
    objects.insert(widget, identifier);
    // Unique: a widget registered under several identifiers is forgotten in all
    // of them by one call.
    connect(widget, &QObject::destroyed, this, &facility::object_destroyed, Qt::UniqueConnection);
    restyle(identifier, widget);
    // Without an application icon the widget keeps following the application's,
    // so that a later set_window_icon reaches it.
    if (!QApplication::windowIcon().isNull())
        widget->setWindowIcon(QApplication::windowIcon());
}

void facility::object_destroyed(QObject* object)
{
    if (!object || !object->isWidgetType()) {
        warning(QStringLiteral("object_destroyed"),
                QStringLiteral("Bad QObject type \"%1\": not QWidget").arg(object_text(object)));
        return;
    }
    remove(object);
}

void facility::remove(QObject* object)
{
    const QString function = QStringLiteral("remove");
    // Compared as QObject addresses: the object may be half destroyed.
    auto entry = objects.begin();
    while (entry != objects.end() && static_cast<QObject*>(entry.key()) != object)
        ++entry;
    if (entry == objects.end()) {
        warning(function, QStringLiteral("Deleted object \"%1\" not found").arg(object_text(object)));
        return;
    }
    const QString identifier = entry.value();
    objects.erase(entry);

    bool dropped = false;
    const auto it = m_targets.constFind(identifier);
    if (it == m_targets.constEnd()) {
        warning(function,
                QStringLiteral("Deleted object \"%1\" target \"%2\" not found").arg(object_text(object), identifier));
    } else if (!holds(*it, object)) {
        warning(function, QStringLiteral("Deleted object \"%1\" does not belong to target \"%2\"")
                              .arg(object_text(object), identifier));
    } else {
        drop_from_target(identifier, object);
        dropped = true;
    }
    // Earlier registrations under other identifiers must not keep the widget.
    const QStringList others = m_targets.keys();
    for (const QString& other : others) {
        if (holds(m_targets.value(other), object)) {
            drop_from_target(other, object);
            dropped = true;
        }
    }
    if (dropped && m_targets.isEmpty())
        info(function, QStringLiteral("No targets left"));
}

void facility::drop_from_target(const QString& identifier, QObject* object)
{
    const QString function = QStringLiteral("remove");
    target& t = m_targets[identifier];
    t.objects.erase(std::remove_if(t.objects.begin(), t.objects.end(),
                                   [object](const target_object& o) { return o.widget == object; }),
                    t.objects.end());
    debug(function, QStringLiteral("Deleted object \"%1\" from target \"%2\"").arg(object_text(object), identifier));
    if (t.objects.isEmpty()) {
        m_targets.remove(identifier);
        debug(function, QStringLiteral("Deleted empty target \"%1\"").arg(identifier));
    }
}

const facility::target* facility::find_target(const QString& function, const QString& identifier) const
{
    const auto it = m_targets.constFind(identifier);
    if (it == m_targets.constEnd()) {
        warning(function, QStringLiteral("Target with identifier \"%1\" not found").arg(identifier));
        return nullptr;
    }
    return &it.value();
}

const facility::target* facility::find_dialog_target(const QString& function, const QString& identifier) const
{
    const target* t = find_target(function, identifier);
    if (t && t->objects.isEmpty()) {
        warning(function, QStringLiteral("No targets registered"));
        return nullptr;
    }
    return t;
}

QString facility::composed(const QString& identifier, const target& t) const
{
    QStringList lines;
    for (const QString& name : t.stylesheets)
        lines << sheet_header(name) << m_stylesheets.value(name);
    parser sheets;
    const auto custom = m_stylesheets.constFind(custom_styles);
    if (custom != m_stylesheets.constEnd()) {
        const QString with_custom =
            (QStringList(lines) << sheet_header(custom_styles) << custom.value()).join(QLatin1Char('\n'));
        const QString result = sheets.process(with_custom);
        if (sheets.error() == parser::error_type::none)
            return result;
        // The branding's rules must not keep a window from being styled (or the
        // program from starting): the window gets its own sheets alone.
        warning(QStringLiteral("compose"),
                QStringLiteral("Custom rules \"%1\" left out of \"%2\": the sheet would expand beyond %3 characters")
                    .arg(custom_styles, identifier)
                    .arg(parser::max_expanded_length));
    }
    const QString result = sheets.process(lines.join(QLatin1Char('\n')));
    if (sheets.error() != parser::error_type::none) {
        warning(QStringLiteral("compose"), QStringLiteral("Sheet of \"%1\" left out: it would expand beyond %2 characters")
                                               .arg(identifier)
                                               .arg(parser::max_expanded_length));
    }
    return result;
}

void facility::load(const QString& identifier)
{
    if (identifier == custom_styles || m_stylesheets.contains(identifier))
        return;
    m_stylesheets.insert(identifier, utils::load_stylesheet(identifier, false));
}

void facility::restyle(const QString& identifier)
{
    const target* t = find_target(QStringLiteral("restyle"), identifier);
    if (!t)
        return;
    const QString sheet = composed(identifier, *t);
    const QList<target_object> widgets = t->objects;
    for (const target_object& o : widgets)
        o.widget->setStyleSheet(sheet);
    debug(QStringLiteral("restyle"), QStringLiteral("Restyled \"%1\"").arg(identifier));
}

void facility::restyle(const QString& identifier, QWidget* widget)
{
    const target* t = find_target(QStringLiteral("restyle"), identifier);
    if (!t || !widget)
        return;
    widget->setStyleSheet(composed(identifier, *t));
    debug(QStringLiteral("restyle"), QStringLiteral("Restyled \"%1\" in \"%2\"").arg(object_text(widget), identifier));
}

QString facility::style(const QString& identifier, bool applied)
{
    const target* t = find_target(QStringLiteral("style"), identifier);
    if (!t)
        return {};
    if (!applied)
        return composed(identifier, *t);
    return t->objects.isEmpty() ? QString() : t->objects.first().widget->styleSheet();
}

QString facility::compose(const QString& css, bool with_global)
{
    QStringList parts;
    if (with_global) {
        const QString global = QStringLiteral("global");
        load(global);
        parts << m_stylesheets.value(global);
    }
    parts << css;
    return parser().process(parts.join(QLatin1Char('\n')));
}

QString facility::stylesheet(const QString& identifier) const
{
    const auto it = m_stylesheets.constFind(identifier);
    if (it == m_stylesheets.constEnd()) {
        warning(QStringLiteral("stylesheet"), QStringLiteral("Stylesheet with identifier \"%1\" not found").arg(identifier));
        return {};
    }
    return it.value();
}

facility::update_error facility::update_stylesheet(const QString& identifier, const QString& text)
{
    const QString function = QStringLiteral("update_stylesheet");
    auto it = m_stylesheets.find(identifier);
    if (it == m_stylesheets.end()) {
        warning(function, QStringLiteral("Stylesheet with identifier \"%1\" not found").arg(identifier));
        return update_error::not_found;
    }
    const QString previous = it.value();
    it.value() = text;
    // Every target that names the sheet must still be styled by its own sheets.
    const auto fits = [this, &identifier, &text] {
        parser sheets;
        sheets.process(text);
        if (sheets.error() != parser::error_type::none)
            return false;
        for (const target& t : qAsConst(m_targets)) {
            if (!t.stylesheets.contains(identifier))
                continue;
            QStringList lines;
            for (const QString& name : t.stylesheets)
                lines << sheet_header(name) << m_stylesheets.value(name);
            sheets.process(lines.join(QLatin1Char('\n')));
            if (sheets.error() != parser::error_type::none)
                return false;
        }
        return true;
    };
    if (!fits()) {
        m_stylesheets[identifier] = previous;
        warning(function, QStringLiteral("Stylesheet \"%1\" not replaced: it would expand beyond %2 characters; the "
                                         "previous one stays")
                              .arg(identifier)
                              .arg(parser::max_expanded_length));
        return update_error::too_large;
    }
    const QStringList names = m_targets.keys();
    for (const QString& name : names) {
        const auto t = m_targets.constFind(name);
        if (t != m_targets.constEnd() && t->stylesheets.contains(identifier))
            restyle(name);
    }
    return update_error::none;
}

void facility::update_target(const QString& identifier, const QString& css)
{
    const target* t = find_target(QStringLiteral("update_target"), identifier);
    if (!t)
        return;
    const QList<target_object> widgets = t->objects;
    for (const target_object& o : widgets)
        o.widget->setStyleSheet(css);
}

QStringList facility::targets() const
{
    return m_targets.keys();
}

QStringList facility::stylesheets() const
{
    return m_stylesheets.keys();
}

bool facility::modal(const QString& identifier) const
{
    const target* t = find_dialog_target(QStringLiteral("modal"), identifier);
    if (!t)
        return false;
    for (const target_object& o : t->objects) {
        if (o.dialog)
            return true;
    }
    return false;
}

void facility::set_modal(const QString& identifier, Qt::WindowModality modality)
{
    const QString function = QStringLiteral("set_modal");
    const target* t = find_dialog_target(function, identifier);
    if (!t)
        return;
    const QList<target_object> widgets = t->objects;
    for (const target_object& o : widgets) {
        if (!o.dialog)
            continue;
        o.widget->setWindowModality(modality);
        info(function, QStringLiteral("Setting modality for \"%1\" to %2").arg(identifier, modality_text(modality)));
    }
}

void facility::set_window_icon(const QIcon& icon)
{
    QApplication::setWindowIcon(icon);
    const QIcon current = QApplication::windowIcon();
    const QList<QWidget*> widgets = objects.keys();
    for (QWidget* widget : widgets) {
        if (!widget->windowIcon().isNull())
            widget->setWindowIcon(current);
    }
}

QList<facility::analyze_record> facility::analyze(const QString& identifier) const
{
    QList<analyze_record> records;
    const auto it = m_targets.constFind(identifier);
    if (it == m_targets.constEnd())
        return records;
    for (const target_object& o : it->objects)
        records.append(widget_node(o.widget));
    return records;
}

} // namespace styling
