#include "widgets/VAuthLineEdit.h"

#include "settings/account.h"
#include "settings/account_text.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QMimeData>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QRegularExpression>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>

VAuthLineEdit::VAuthLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void VAuthLineEdit::setFields(const QVector<QLineEdit*>& fields)
{
    for (QLineEdit* field : fields)
        field_groups.append({field});
}

void VAuthLineEdit::setFieldGroups(const QVector<QVector<QLineEdit*>>& groups)
{
    field_groups = groups;
}

void VAuthLineEdit::setGroupText(int group, const QString& text)
{
    if (group < 0 || group >= field_groups.size())
        return;
    for (QLineEdit* field : field_groups.at(group)) {
        if (field && field->isEnabled())
            field->setText(text);
    }
}

void VAuthLineEdit::flash()
{
    for (const QVector<QLineEdit*>& group : field_groups) {
        for (QLineEdit* field : group) {
            if (!field)
                continue;
            auto* animation = new QPropertyAnimation(field, "flash_color", field);
            animation->setDuration(flash_ms);
            animation->setEasingCurve(QEasingCurve::OutQuad);
            animation->setStartValue(flash_start());
            animation->setEndValue(QColor(255, 255, 255, 255));
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
}

void VAuthLineEdit::paste_connection_string()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime || !mime->hasText())
        return;
    const QString text = mime->text();
    if (field_groups.isEmpty()) {
        insert(text);
        return;
    }
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
    const bool account_text =
        (lines.size() == 2 && lines.first().startsWith(QLatin1Char('#')))
        || (lines.size() == 1 && lines.first().startsWith(QLatin1String("b64+acc://")))
        || (lines.size() == 1 && lines.first().contains(QLatin1Char(':')) && lines.first().contains(QLatin1Char('@')));
    if (account_text) {
        const QList<settings::account> accounts = utils::parse_accounts(lines);
        if (accounts.size() == 1 && field_groups.size() == 3) {
            const settings::account& account = accounts.first();
            setGroupText(0, account.server);
            setGroupText(1, account.login);
            setGroupText(2, account.password());
            flash();
        } else {
            insert(text);
        }
        return;
    }
    if (lines.size() == field_groups.size()) {
        for (int i = 0; i < lines.size(); ++i)
            setGroupText(i, lines.at(i).trimmed());
        flash();
        return;
    }
    insert(text);
}

void VAuthLineEdit::setFlashColor(const QColor& color)
{
    if (color == flash_color)
        return;
    flash_color = color;
    auto* combo = qobject_cast<QComboBox*>(parentWidget());
    if (color != QColor(Qt::white)) {
        const QString rgba = QStringLiteral("rgba(%1, %2, %3, %4)")
                                 .arg(color.red())
                                 .arg(color.green())
                                 .arg(color.blue())
                                 .arg(color.alphaF(), 0, 'g', 6);
        if (combo)
            combo->setStyleSheet(QStringLiteral("QComboBox { color: %1; }").arg(rgba));
        else
            setStyleSheet(QStringLiteral("QLineEdit { color: %1; }").arg(rgba));
        return;
    }
    if (combo)
        combo->setStyleSheet(QString());
    setStyleSheet(QString());
}

void VAuthLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        paste_connection_string();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void VAuthLineEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    const int paste_index = metaObject()->indexOfSlot("paste()");
    if (paste_index >= 0) {
        const QMetaMethod paste_slot = metaObject()->method(paste_index);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            const int triggered = action->metaObject()->indexOfSignal("triggered()");
            if (triggered < 0)
                continue;
            if (QObject::disconnect(action, action->metaObject()->method(triggered), this, paste_slot)) {
                connect(action, &QAction::triggered, this, &VAuthLineEdit::paste_connection_string);
                break;
            }
        }
    }
    menu->exec(event->globalPos());
    delete menu;
}
