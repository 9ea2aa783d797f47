#include "sip/sip_frame_reader.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QtEndian>

namespace db::sip {

namespace {

constexpr int length_size = 4;

} // namespace

QByteArray frame_reader::write(const QJsonObject& message)
{
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    QByteArray frame(2 * length_size, '\0');
    qToBigEndian<qint32>(qint32(json.size() + length_size), frame.data());
    qToBigEndian<qint32>(qint32(json.size()), frame.data() + length_size);
    frame.append(json);
    return frame;
}

frame_reader::status frame_reader::next(QJsonObject& message)
{
    if (buffer.size() < length_size)
        return status::incomplete;
    const qint32 body = qFromBigEndian<qint32>(buffer.constData());
    if (body < length_size || body > max_body_size)
        return status::bad;
    if (buffer.size() < length_size + body)
        return status::incomplete;
    const qint32 text = qFromBigEndian<qint32>(buffer.constData() + length_size);
    if (text != body - length_size)
        return status::bad;
    const QJsonDocument document = QJsonDocument::fromJson(buffer.mid(2 * length_size, text));
    buffer.remove(0, length_size + body);
    if (!document.isObject())
        return status::bad;
    message = document.object();
    return status::message;
}

} // namespace db::sip
