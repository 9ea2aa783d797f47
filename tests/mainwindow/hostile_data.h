// The shared test data as a hostile server sends it: every name and message holding
// tables nested deep before its words.
#pragma once

#include "support/rich_text_scan.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>

#include <functional>

namespace contenttest {

// The depth of the tables nested into every hostile text.
constexpr int hostile_depth = 2000;

inline QString hostile_text(const QString& words)
{
    return testsupport::nested_tables(words, hostile_depth);
}

// A name of 1 000 characters with no room to break: the words, then "ш"s.
constexpr int long_name_chars = 1000;
inline QString long_name(const QString& words)
{
    return words + QLatin1Char('-') + QString(qMax(0, long_name_chars - words.size() - 1), QChar(0x0448));
}

using text_maker = std::function<QString(const QString&)>;

// Every name and message of the value made by text from its words.
inline QJsonValue outside_texts(const QJsonValue& value, const text_maker& text, const QString& key = QString())
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            *it = outside_texts(*it, text, it.key());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
            array[i] = outside_texts(array.at(i), text, key);
        return array;
    }
    const bool named = key.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0
                       || key.endsWith(QLatin1String("Message"));
    if (value.isString() && named)
        return text(value.toString());
    return value;
}

inline QByteArray json_bytes(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson() : QJsonDocument(value.toObject()).toJson();
}

// The files of the shared test data, their names and messages made by text, by name.
inline QMap<QString, QByteArray> outside_data(const text_maker& text)
{
    QMap<QString, QByteArray> files;
    const QDir shared(QStringLiteral(VELUNAR_TEST_DATA_DIR));
    for (const QString& name : shared.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(shared.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        files.insert(name, json_bytes(outside_texts(
                               document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()),
                               text)));
    }
    return files;
}

// The shared test data as a hostile server sends it.
inline QMap<QString, QByteArray> hostile_data()
{
    return outside_data(hostile_text);
}

} // namespace contenttest
