// Base of every persisted settings record and the typed JSON reads they share.
#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace settings {

class serializable
{
public:
    virtual ~serializable() = default;

    // The keys of this record that differ from other (a record of the same class),
    // nested sections included, as slash-separated paths under path.
    virtual QStringList diff(const serializable& other, const QString& path) const;
    virtual void read(const QJsonObject& object) = 0;
    // The member name of this record in its parent; empty for the roots of the files.
    virtual QString key() const;
    // Reads the record from parent[key()] when that is an object; false otherwise.
    bool read_section(const QJsonObject& parent);
    virtual QJsonObject write() const = 0;

protected:
    // Puts path (or, when it is empty, key()) and "/" in front of every entry.
    QStringList prefixed(const QStringList& entries, const QString& path) const;
};

// Typed reads of one member. On a missing member or one of another JSON type the
// field keeps its current value; the *_or_zero forms set the type's zero value instead.
void read_field(const QJsonObject& object, const QString& key, bool& field);
// Integers are JSON numbers with a whole value in range. 64-bit fields are written
// as their low 32 bits (write_int64) and read back sign-extended.
void read_field(const QJsonObject& object, const QString& key, int& field);
void read_field(const QJsonObject& object, const QString& key, qint64& field);
void read_field(const QJsonObject& object, const QString& key, uint& field);
void read_field(const QJsonObject& object, const QString& key, double& field);
void read_field(const QJsonObject& object, const QString& key, QString& field);
void read_field(const QJsonObject& object, const QString& key, QJsonObject& field);
void read_field(const QJsonObject& object, const QString& key, QJsonArray& field);

// For sections without a key of their own, read by their parent under a member name:
// reads section from parent[name] when that member is an object, else leaves it as is.
void read_named_section(const QJsonObject& parent, const QString& name, serializable& section);

// The low 32 bits of a 64-bit field, as the files store it.
inline int write_int64(qint64 value)
{
    return static_cast<int>(static_cast<quint32>(static_cast<quint64>(value)));
}

template <typename T>
void read_field_or_zero(const QJsonObject& object, const QString& key, T& field)
{
    field = T{};
    read_field(object, key, field);
}

// Appends key when the two values differ.
template <typename T>
void diff_field(QStringList& entries, const QString& key, const T& mine, const T& theirs)
{
    if (!(mine == theirs))
        entries << key;
}

// How a list of records is refilled from a JSON array.
enum class list_read {
    keep_when_missing,  // no array: the list stays as it is
    clear_when_missing, // no array: the list is emptied
};

// Refills list from object[key] when it is an array: every object element becomes a
// default-constructed record that reads it; elements that are not objects are skipped.
template <typename Record>
void read_list(const QJsonObject& object, const QString& key, QList<Record>& list,
               list_read missing = list_read::keep_when_missing)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray()) {
        if (missing == list_read::clear_when_missing)
            list.clear();
        return;
    }
    list.clear();
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            continue;
        Record r;
        r.read(element.toObject());
        list.append(r);
    }
}

// The records' objects in list order.
template <typename Record>
QJsonArray write_list(const QList<Record>& list)
{
    QJsonArray array;
    for (const Record& r : list)
        array.append(r.write());
    return array;
}

} // namespace settings
