#include "events/events_csv.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QStringList>

namespace events_csv {

bool is_guarded_column(int column)
{
    return column == 1 || column == 3 || column == 4;
}

QString cell(const QString& text, bool guard)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    static const QString formula_leads = QStringLiteral("=+-@\t\r");
    if (guard && !text.isEmpty() && formula_leads.contains(text.at(0)))
        escaped.prepend(QLatin1Char('\''));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QByteArray document(const QAbstractItemModel& model)
{
    QByteArray out;
    const int columns = model.columnCount();
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < columns; ++column)
            cells.append(cell(model.index(row, column).data(Qt::DisplayRole).toString(), is_guarded_column(column)));
        out += cells.join(QLatin1Char(';')).toUtf8();
        out += "\r\n";
    }
    return out;
}

} // namespace events_csv
