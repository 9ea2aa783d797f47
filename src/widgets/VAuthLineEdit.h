// The line edit of server, login and password fields: a pasted account text
// ("user:password@host", an exported account line) or one line per linked field
// is spread over the linked fields, which then flash green.
#pragma once

#include <QtCore/QVector>
#include <QtGui/QColor>
#include <QtWidgets/QLineEdit>

class VAuthLineEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QColor flash_color READ flashColor WRITE setFlashColor)

public:
    static constexpr int flash_ms = 1000;
    static QColor flash_start() { return QColor(0, 187, 119, 255); }

    explicit VAuthLineEdit(QWidget* parent = nullptr);

    // Appends one group per field, in order.
    void setFields(const QVector<QLineEdit*>& fields);
    void setFieldGroups(const QVector<QVector<QLineEdit*>>& groups);
    // Sets the text of the group's enabled fields; nothing for an unknown group.
    void setGroupText(int group, const QString& text);
    // Fades the text of every linked field from green to white.
    void flash();
    // What Paste does: spreads the clipboard's text (see the file's header).
    void paste_connection_string();

    QColor flashColor() const { return flash_color; }
    void setFlashColor(const QColor& color);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QVector<QVector<QLineEdit*>> field_groups;
    QColor flash_color;
};
