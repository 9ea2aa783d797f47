#include "layers/layer_check.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTextStream>

#include <functional>

namespace layers {

namespace {

struct unit {
    QString name;   // as written in the table, "+" included
    int layer = 0;  // index, lowest first
};

struct table {
    QStringList layer_names;
    QList<unit> units;
    QMap<QString, int> folder_unit; // folder or file path -> unit index
};

bool read_table(const QString& path, table& t, QStringList& faults)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        faults << QStringLiteral("%1: cannot be read").arg(path);
        return false;
    }
    QTextStream in(&file);
    int line_number = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++line_number;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        const QString layer = fields.takeFirst();
        t.layer_names << layer;
        for (const QString& field : fields) {
            const int index = t.units.size();
            t.units.append({field, t.layer_names.size() - 1});
            for (const QString& folder : field.split(QLatin1Char('+'))) {
                if (t.folder_unit.contains(folder))
                    faults << QStringLiteral("%1:%2: %3 is listed twice").arg(path).arg(line_number).arg(folder);
                t.folder_unit.insert(folder, index);
            }
        }
    }
    return true;
}

// The unit of the longest folder that holds the path; -1 when none does.
int unit_of(const table& t, const QString& path)
{
    QString probe = path;
    while (!probe.isEmpty()) {
        const auto it = t.folder_unit.constFind(probe);
        if (it != t.folder_unit.constEnd())
            return it.value();
        const int slash = probe.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        probe.truncate(slash);
    }
    return -1;
}

struct edge_site {
    QString file;
    int line = 0;
    QString target;
};

} // namespace

QStringList check_tree(const QString& source_dir, const QString& table_path)
{
    QStringList faults;
    table t;
    if (!read_table(table_path, t, faults))
        return faults;

    const QDir root(source_dir);
    static const QRegularExpression include_line(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""));

    // First site of each include between two units.
    QMap<int, QMap<int, edge_site>> edges;
    QStringList files;
    QDirIterator it(source_dir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    files.sort();

    for (const QString& path : files) {
        if (path.startsWith(QLatin1String("pch/")))
            continue;
        const int from = unit_of(t, path);
        if (from < 0) {
            faults << QStringLiteral("%1: belongs to no unit of the layer table").arg(path);
            continue;
        }
        QFile file(root.filePath(path));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            faults << QStringLiteral("%1: cannot be read").arg(path);
            continue;
        }
        int line_number = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++line_number;
            const QRegularExpressionMatch m = include_line.match(line);
            if (!m.hasMatch())
                continue;
            const QString included = m.captured(1);
            // Includes are written from src/; one beside the file is found there too.
            QString target = QDir::cleanPath(included);
            if (!QFileInfo::exists(root.filePath(target))) {
                target = QDir::cleanPath(QFileInfo(path).path() + QLatin1Char('/') + included);
                if (!QFileInfo::exists(root.filePath(target)))
                    continue; // generated (ui_*.h, moc) or outside the program
            }
            const int to = unit_of(t, target);
            if (to < 0 || to == from)
                continue;
            const unit& a = t.units.at(from);
            const unit& b = t.units.at(to);
            if (b.layer > a.layer) {
                faults << QStringLiteral("%1:%2: includes \"%3\" of layer %4 from layer %5")
                              .arg(path)
                              .arg(line_number)
                              .arg(included, t.layer_names.at(b.layer), t.layer_names.at(a.layer));
            }
            if (!edges[from].contains(to))
                edges[from].insert(to, {path, line_number, included});
        }
    }

    // Cycles between units: depth-first search, each cycle reported once by the
    // edge that closes it, with every include on the way.
    const int n = t.units.size();
    QVector<int> state(n, 0); // 0 new, 1 on the stack, 2 done
    QVector<int> stack;
    std::function<void(int)> visit = [&](int u) {
        state[u] = 1;
        stack.append(u);
        for (auto e = edges.value(u).constBegin(); e != edges.value(u).constEnd(); ++e) {
            const int v = e.key();
            if (state[v] == 1) {
                QStringList steps;
                const int start = stack.indexOf(v);
                for (int i = start; i < stack.size(); ++i) {
                    const int a = stack.at(i);
                    const int b = i + 1 < stack.size() ? stack.at(i + 1) : v;
                    const edge_site& site = edges.value(a).value(b);
                    steps << QStringLiteral("%1:%2 includes \"%3\"").arg(site.file).arg(site.line).arg(site.target);
                }
                QStringList names;
                for (int i = start; i < stack.size(); ++i)
                    names << t.units.at(stack.at(i)).name;
                names << t.units.at(v).name;
                faults << QStringLiteral("cycle %1: %2").arg(names.join(QStringLiteral(" -> ")),
                                                             steps.join(QStringLiteral("; ")));
            } else if (state[v] == 0) {
                visit(v);
            }
        }
        stack.removeLast();
        state[u] = 2;
    };
    for (int u = 0; u < n; ++u) {
        if (state[u] == 0)
            visit(u);
    }
    return faults;
}

} // namespace layers
