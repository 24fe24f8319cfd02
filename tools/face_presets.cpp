// face_presets: writes the built-in face presets into a folder (the data
// folder's "Presets"): "index.txt" with "Reset to Original" first and every
// preset of the table, and one ".kyr" per preset, written by KYWriter with
// the preset's section filter from a face whose controls take the table's
// values (the others keep their defaults).
//
//   face_presets FOLDER TABLE
//
// The table (face_presets.txt beside this program) has one preset a line:
// file | name | section | filters | defaults | id=value ...; "#" starts a
// comment line. Filters, defaults and sections use the index file's words.
#include "Beautifier/FaceEditor/ZSliderNode.h"
#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/Presets/KYPresetsIndexFile.h"
#include "Beautifier/Presets/KYPresetsManager.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileSystem.h"
#include "ZLibrary/Core/ZStringQt.h"

#include <QFile>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

int fail(const QString& what)
{
    std::fprintf(stderr, "face_presets: %s\n", what.toUtf8().constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: face_presets FOLDER TABLE\n");
        return 2;
    }
    const ZFileLocation folder(QString::fromLocal8Bit(argv[1]), true);
    QFile table(QString::fromLocal8Bit(argv[2]));
    if (!table.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the table"));
    ZFileSystem::make_dir_path(folder);

    ZFileLocation index_path(folder);
    index_path.set_filename(ZUString(L"index.txt"));
    KYPresetsIndexFile index(index_path);
    index.add(std::make_shared<KYPreset>(ZUString(L""), QString::fromWCharArray(KYPresetsManager::s_reset_to_original_name),
                                         KYPreset::section_global, KYPreset::type_builtin));
    std::shared_ptr<KYPreset> female, male, child;

    int line_no = 0;
    while (!table.atEnd()) {
        const QString line = QString::fromUtf8(table.readLine()).trimmed();
        ++line_no;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char('|'));
        if (f.size() != 6)
            return fail(QStringLiteral("line %1: six fields expected").arg(line_no));
        // The record goes through the index reader, so the table uses its words.
        KYPresetsIndexFile record(index_path);
        QString text = QStringLiteral("filename: %1\nname: %2\nsection: %3\ntype: BUILTIN\n").arg(f[0], f[1], f[2]);
        if (!f[3].isEmpty())
            text += QStringLiteral("filters: ") + f[3] + QStringLiteral("\n");
        if (!f[4].isEmpty())
            text += QStringLiteral("defaults: ") + f[4] + QStringLiteral("\n");
        record.read_text(text.toUtf8());
        if (record.inq_presets().size() != 1)
            return fail(QStringLiteral("line %1: not a preset").arg(line_no));
        const auto preset = record.inq_presets()[0];
        if (record.inq_default_female())
            female = preset;
        if (record.inq_default_male())
            male = preset;
        if (record.inq_default_child())
            child = preset;

        KYProject face;
        for (const QString& pair : f[5].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList kv = pair.split(QLatin1Char('='));
            bool ok_id = false, ok_value = false;
            const int id = kv.size() == 2 ? kv[0].toInt(&ok_id) : 0;
            const int value = kv.size() == 2 ? kv[1].toInt(&ok_value) : 0;
            ZSliderNode* slider = ok_id ? face.inq_controls()->find_slider_with_id(id) : nullptr;
            if (!ok_value || slider == nullptr)
                return fail(QStringLiteral("line %1: no slider %2").arg(line_no).arg(pair));
            slider->set_value(value);
        }
        ZFileLocation path(folder);
        path.set_filename(preset->inq_filename());
        if (!KYPresetsManager::s_write_preset_file(face, preset->inq_section(), path))
            return fail(QStringLiteral("cannot write ") + f[0]);
        index.add(preset);
    }
    index.set_defaults(female, male, child);
    try {
        index.write();
    } catch (const ZException& e) {
        return fail(QStringLiteral("cannot write the index: ") + QString(ZStringQt(e.get_description())));
    }
    return 0;
}
