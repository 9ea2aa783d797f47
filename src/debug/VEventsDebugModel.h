// The rows of the event-stream inspector: connection changes of the event stream,
// events fetched through the API and events received over the stream, in arrival
// order, shown as plain text or (rows taller than 32 px) as rich text.
#pragma once

#include "db/events/event.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtGui/QIcon>

#include <memory>

class VEventsDebugModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // At most this many rows are kept; the oldest go first.
    static constexpr int max_rows = 10000;

    struct record {
        virtual QVariant data(uint column, uint icon_size) const;
        virtual QIcon icon() const;
        virtual QString time_text() const;

        uint type = 0; // 1 connection, 2 API event, 3 stream event
        QDateTime time = QDateTime::currentDateTime();
        QString server;

    protected:
        record() = default;
        ~record() = default;
    };

    struct record_connection final : record {
        record_connection(const QString& server, bool connected);
        QVariant data(uint column, uint icon_size) const override;
        bool connected = false;
    };

    struct record_event final : record {
        record_event(int camera_id, const QJsonObject& json);
        QVariant data(uint column, uint icon_size) const override;
        int camera_id = 0;
        QJsonObject json;
    };

    struct record_sse final : record {
        record_sse(const QString& server, db::events::event_ptr event);
        QVariant data(uint column, uint icon_size) const override;
        QIcon icon() const override;
        QString time_text() const override;
        db::events::event_ptr event;
    };

    explicit VEventsDebugModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Appends a row at the end, dropping the oldest beyond max_rows.
    void append(std::shared_ptr<record> row);
    void clear();
    void set_icon_size(int value);
    int get_icon_size() const { return icon_size; }

private:
    QList<std::shared_ptr<record>> rows;
    int icon_size = 96;
};
