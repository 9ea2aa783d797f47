// Linked into the targets whose program code parses JSON itself (WRAP_JSON in
// CMakeLists.txt): the linker sends every call of QJsonDocument::fromJson to the
// wrapper below, which runs Qt's parser outside the leak check as fuzz::parse_json
// does (fuzz_support.h); __real_ is Qt's own function.
#include "fuzz_support.h"

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
extern "C" QJsonDocument __real__ZN13QJsonDocument8fromJsonERK10QByteArrayP15QJsonParseError(const QByteArray& json,
                                                                                          QJsonParseError* error);

extern "C" QJsonDocument __wrap__ZN13QJsonDocument8fromJsonERK10QByteArrayP15QJsonParseError(const QByteArray& json,
                                                                                          QJsonParseError* error)
{
    __lsan::ScopedDisabler qt_parser_only;
    return __real__ZN13QJsonDocument8fromJsonERK10QByteArrayP15QJsonParseError(json, error);
}
#pragma clang diagnostic pop
