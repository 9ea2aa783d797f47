// A record's fields listed once, each with its key: reading, writing, diffing and
// comparing the record all walk that one list.
//
//     constexpr field_list rotation_fields{field("compress", &rotation_::compress),
//                                          field("delete", &rotation_::delete_)};
//     void rotation_::read(const QJsonObject& o) { rotation_fields.read(o, *this); }
//
// How a field is read and written follows its type, as the hand-written records do:
// - bool, int, double, QString: read_field (a missing or mistyped member keeps the
//   field), written as they are;
// - qint64: read_field and written as its low 32 bits (write_int64); with the option
//   `truncated`, read_truncated and written whole;
// - a record (derived from serializable): read from the member when it is an object
//   (read_named_section), written as its object; `section(&R::m)` puts it under its
//   own key();
// - QList of records: refill_when_array, written by write_list;
// - QStringList: refilled from an array (elements that are no strings read as ""),
//   written as an array of strings.
// Options after the member: `or_zero` (the field is set to its type's zero value,
// a list emptied, before the member is read), `not_diffed` (left out of diff).
//
// The list is read in its order and diffed in its order; the written object sorts its
// keys anyway. A rule of its own (a fallback that depends on another member, a key
// written but never read) stays written out by hand beside the list.
#pragma once

#include "serialization/json_forms.h"
#include "serialization/serializable.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLatin1String>
#include <QtCore/QList>
#include <QtCore/QStringList>

#include <cstddef>
#include <tuple>
#include <type_traits>

namespace settings {

struct or_zero_t {};
struct not_diffed_t {};
struct truncated_t {};
// The field is set to its type's zero value (a list is emptied) before it is read.
inline constexpr or_zero_t or_zero{};
// diff leaves the field out.
inline constexpr not_diffed_t not_diffed{};
// A 64-bit number read by truncation (read_truncated) and written whole.
inline constexpr truncated_t truncated{};

namespace field_forms {

// A section written under its own key() (made by section()).
struct own_key_t {};

template <typename T>
struct is_record_list : std::false_type {};
// Elements are records with read(QJsonObject) and write(): serializable ones, or
// value classes of the same shape such as camera idents.
template <typename T>
struct is_record_list<QList<T>> : std::bool_constant<std::is_class_v<T> && !std::is_same_v<T, QString>> {};

template <typename T>
inline constexpr bool is_record = std::is_base_of_v<serializable, T>;

} // namespace field_forms

// One field: its key and member. Made by field() and section().
template <typename Class, typename T, typename... Options>
struct field_entry {
    static constexpr bool own_key = (std::is_same_v<Options, field_forms::own_key_t> || ...);
    static constexpr bool zero = (std::is_same_v<Options, or_zero_t> || ...);
    static constexpr bool diffed = !(std::is_same_v<Options, not_diffed_t> || ...);
    static constexpr bool whole = (std::is_same_v<Options, truncated_t> || ...);
    static_assert(!own_key || field_forms::is_record<T>, "section() takes a record member");
    static_assert(!whole || std::is_same_v<T, qint64>, "truncated is an option of qint64 fields");

    QLatin1String key; // empty for a section under its own key
    T Class::*member;

    template <typename Record>
    void read(const QJsonObject& object, Record& record) const
    {
        T& value = record.*member;
        if constexpr (zero)
            value = T();
        if constexpr (own_key) {
            value.read_section(object);
        } else if constexpr (field_forms::is_record<T>) {
            read_named_section(object, key, value);
        } else if constexpr (field_forms::is_record_list<T>::value) {
            refill_when_array(object, key, value);
        } else if constexpr (std::is_same_v<T, QStringList>) {
            const QJsonValue member_value = object.value(key);
            if (member_value.isArray()) {
                value.clear();
                for (const QJsonValue& element : member_value.toArray())
                    value << element.toString();
            }
        } else if constexpr (whole) {
            read_truncated(object, key, value);
        } else {
            read_field(object, key, value);
        }
    }

    template <typename Record>
    void write(QJsonObject& object, const Record& record) const
    {
        const T& value = record.*member;
        if constexpr (own_key)
            object.insert(value.key(), value.write());
        else if constexpr (field_forms::is_record<T>)
            object.insert(key, value.write());
        else if constexpr (field_forms::is_record_list<T>::value)
            object.insert(key, write_list(value));
        else if constexpr (std::is_same_v<T, QStringList>)
            object.insert(key, QJsonArray::fromStringList(value));
        else if constexpr (std::is_same_v<T, qint64> && !whole)
            object.insert(key, write_int64(value));
        else
            object.insert(key, value);
    }

    // A section adds its own entries under its key; any other field its key when
    // the values differ.
    template <typename Record>
    void diff(QStringList& entries, const Record& mine, const Record& theirs) const
    {
        if constexpr (!diffed)
            return;
        else if constexpr (own_key)
            entries += (mine.*member).diff(theirs.*member, QString());
        else if constexpr (field_forms::is_record<T>)
            entries += (mine.*member).diff(theirs.*member, key);
        else
            diff_field(entries, key, mine.*member, theirs.*member);
    }

    template <typename Record>
    bool equal(const Record& a, const Record& b) const
    {
        return a.*member == b.*member;
    }
};

// A field under key.
template <std::size_t N, typename Class, typename T, typename... Options>
constexpr field_entry<Class, T, Options...> field(const char (&key)[N], T Class::*member, Options...)
{
    return {QLatin1String(key, int(N) - 1), member};
}

// A record member read and written under its own key().
template <typename Class, typename T, typename... Options>
constexpr field_entry<Class, T, field_forms::own_key_t, Options...> section(T Class::*member, Options...)
{
    return {QLatin1String(), member};
}

// The fields of one record class, in the order they are read and diffed.
template <typename... Entries>
class field_list
{
public:
    constexpr explicit field_list(Entries... entries)
        : list(entries...)
    {
    }

    template <typename Record>
    void read(const QJsonObject& object, Record& record) const
    {
        std::apply([&](const auto&... entry) { (entry.read(object, record), ...); }, list);
    }

    template <typename Record>
    QJsonObject write(const Record& record) const
    {
        QJsonObject object;
        std::apply([&](const auto&... entry) { (entry.write(object, record), ...); }, list);
        return object;
    }

    // The entries of the fields that differ, not yet under the record's path.
    template <typename Record>
    QStringList diff(const Record& mine, const Record& theirs) const
    {
        QStringList entries;
        std::apply([&](const auto&... entry) { (entry.diff(entries, mine, theirs), ...); }, list);
        return entries;
    }

    // Every field equal, not_diffed ones included.
    template <typename Record>
    bool equal(const Record& a, const Record& b) const
    {
        return std::apply([&](const auto&... entry) { return (entry.equal(a, b) && ...); }, list);
    }

private:
    std::tuple<Entries...> list;
};

} // namespace settings
