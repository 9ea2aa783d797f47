#include "core/utils/module_loading.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLibrary>
#include <QtCore/QStringList>

namespace utils {

QFunctionPointer resolve_module_entry(const char* name, const char* entry_point, const char* build_folder,
                                      QString* error)
{
    const QString file = QLatin1String(name);
    const QStringList candidates{QDir(QCoreApplication::applicationDirPath()).filePath(file),
                                 QDir(QString::fromUtf8(build_folder)).filePath(file), file};
    QStringList failures;
    for (const QString& candidate : candidates) {
        QLibrary library(candidate);
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (const QFunctionPointer entry = library.resolve(entry_point))
            return entry;
        failures << library.errorString();
    }
    if (error)
        *error = failures.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace utils
