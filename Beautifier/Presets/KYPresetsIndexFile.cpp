/*
 * Turns index text into KYPreset records and back. read() loads the bytes and read_text() splits
 * them into lines; set_attribute() fills the current record key by key, and end_record() either
 * lists it or discards it. Flags gathered while a record is read decide at its end whether it
 * becomes a default or is refused. For writing, presets are added and defaults set first, then
 * write() stores what inq_text() builds. Defaults are the same shared objects as the list entries,
 * and inq_text() recognises them by pointer.
 */
#include "Beautifier/Presets/KYPresetsIndexFile.h"

#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZFileSystem.h"
#include "ZLibrary/Core/ZOut.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZSafeFileWriter.h"
#include "ZLibrary/Core/ZStringQt.h"

#include <QByteArray>
#include <QStringList>

#include <cstdio>

namespace {

// One table serves both directions: set_type() looks up the word, inq_text() the value.
struct type_word_t
{
    const char* word;
    KYPreset::type_t type;
};
const type_word_t type_words[] = {{"USER", KYPreset::type_user},
                                  {"BUILTIN", KYPreset::type_builtin},
                                  {"BUILTIN_DELETED", KYPreset::type_builtin_deleted}};

// Gives a null path or file name an empty QString instead of passing it to the converter.
QString q_of(const ZUString& s)
{
    if (s.is_null())
        return QString();
    return ZStringQt(s);
}

}  // namespace

KYPresetsIndexFile::KYPresetsIndexFile(const ZFileLocation& loc) : location(loc) {}

void KYPresetsIndexFile::read()
{
    // Tested first so that an absent index is reported as missing_file.
    if (!ZFileSystem::inq_file_exists(location))
        throw ZFileException(location, ZFileException::missing_file);
    ZRFile in(location);
    QByteArray bytes;
    unsigned char buffer[4096];
    for (;;) {
        int got = 0;
        const bool full = in.get(buffer, static_cast<int>(sizeof buffer), false, &got);
        // The last chunk may be partly filled, so its bytes are appended before full is tested.
        if (got > 0)
            bytes.append(reinterpret_cast<const char*>(buffer), got);
        if (!full)
            break;
    }
    read_text(bytes);
}

void KYPresetsIndexFile::read_text(const QByteArray& text)
{
    int pos = 0;
    // The mark is three bytes long; left in place it would become part of the first key, which
    // would then match nothing.
    if (text.startsWith("\xEF\xBB\xBF"))
        pos = 3;
    preset_ptr record = std::make_shared<KYPreset>();
    record_female = record_male = record_child = record_refused = false;
    while (pos < text.size()) {
        int end = text.indexOf('\n', pos);
        // A last line without a line feed runs to the end of the text.
        if (end < 0)
            end = text.size();
        // Trimming also removes the carriage return of a CR LF ending.
        const QString text_line = QString::fromUtf8(text.constData() + pos, end - pos).trimmed();
        pos = end + 1;
        // Counted before the line is handled, so messages number lines from 1, blank ones
        // included.
        ++line;
        if (text_line.isEmpty()) {
            end_record(&record);
            continue;
        }
        const int colon = text_line.indexOf(QLatin1Char(':'));
        // A line with no colon, or with nothing before it, is skipped without a message.
        if (colon <= 0)
            continue;
        // Only the first colon separates: "name: Look: soft" gives the key "name" and the value
        // "Look: soft".
        set_attribute(record.get(), text_line.left(colon).trimmed(), text_line.mid(colon + 1).trimmed());
    }
    // Ends the last record when no empty line follows it.
    end_record(&record);
}

// Called at each empty line and once at the end of the text. Several empty lines in a row do no
// harm: the record then has no section and is merely cleared again.
void KYPresetsIndexFile::end_record(preset_ptr* record)
{
    KYPreset* p = record->get();
    if (p->inq_section() != KYPreset::section_none && !record_refused) {
        presets.push_back(*record);
        // Defaults are assigned only once the record is listed, so a dropped record cannot become
        // one. If several records claim the same default, the last one holds it.
        if (record_female)
            default_female = *record;
        if (record_male)
            default_male = *record;
        if (record_child)
            default_child = *record;
        *record = std::make_shared<KYPreset>();
    } else {
        // The object was not handed to the list and can be reused. clear() keeps the file name, so
        // that is emptied separately.
        p->clear();
        p->set_filename(ZUString(L""));
    }
    record_female = record_male = record_child = record_refused = false;
}

// Keys may come in any order, and a repeated section, type or name replaces the earlier value. A
// refused file name marks the whole record, and a later good one does not lift that.
void KYPresetsIndexFile::set_attribute(KYPreset* preset, const QString& key, const QString& value)
{
    if (key == QLatin1String("filename")) {
        const ZUString f = ZStringQt(value);
        if (value.contains(QChar(0)) || !KYPreset::s_is_plain_filename(f)) {
            notify_error(QStringLiteral("File name outside the presets folder, record dropped: ") + value);
            record_refused = true;
            return;
        }
        preset->set_filename(f);
    } else if (key == QLatin1String("name")) {
        preset->set_name(value);
    } else if (key == QLatin1String("section")) {
        set_section(preset, value);
    } else if (key == QLatin1String("type")) {
        set_type(preset, value);
    } else if (key == QLatin1String("filters")) {
        set_filters(preset, value);
    } else if (key == QLatin1String("defaults")) {
        set_defaults(preset, value);
    } else {
        notify_unknown_attribute(QStringLiteral("attribute key"), key);
    }
}

void KYPresetsIndexFile::set_section(KYPreset* preset, const QString& value)
{
    for (const KYPreset::word_t& w : KYPreset::s_section_index_words)
        if (value == QLatin1String(w.word)) {
            preset->set_section(w.section);
            return;
        }
    // The section stays as it was, so a record whose only section word is unknown still has
    // section_none and is dropped by end_record().
    notify_unknown_attribute(QStringLiteral("section"), value);
}

void KYPresetsIndexFile::set_type(KYPreset* preset, const QString& value)
{
    for (const type_word_t& w : type_words)
        if (value == QLatin1String(w.word)) {
            preset->set_type(w.type);
            return;
        }
    notify_unknown_attribute(QStringLiteral("type"), value);
}

// Gender and age are independent, so "GENDER_FEMALE, AGE_ADULT" sets both; of two words for the
// same filter the last wins. An unknown word is reported with the whole value, and the other words
// still apply.
void KYPresetsIndexFile::set_filters(KYPreset* preset, const QString& value)
{
    for (const QString& piece : value.split(QLatin1Char(','))) {
        const QString word = piece.trimmed();
        if (word == QLatin1String("GENDER_FEMALE"))
            preset->set_filter_gender(KYPreset::filter_gender_female);
        else if (word == QLatin1String("GENDER_MALE"))
            preset->set_filter_gender(KYPreset::filter_gender_male);
        else if (word == QLatin1String("AGE_ADULT"))
            preset->set_filter_age(KYPreset::filter_age_adult);
        else if (word == QLatin1String("AGE_CHILD"))
            preset->set_filter_age(KYPreset::filter_age_child);
        else
            notify_unknown_attribute(QStringLiteral("filter"), value);
    }
}

// Only sets flags, since whether the record will be listed is not known until end_record().
void KYPresetsIndexFile::set_defaults(KYPreset* /*preset*/, const QString& value)
{
    for (const QString& piece : value.split(QLatin1Char(','))) {
        const QString word = piece.trimmed();
        if (word == QLatin1String("FEMALE"))
            record_female = true;
        else if (word == QLatin1String("MALE"))
            record_male = true;
        else if (word == QLatin1String("CHILD"))
            record_child = true;
        else
            notify_unknown_attribute(QStringLiteral("default"), value);
    }
}

void KYPresetsIndexFile::notify_unknown_attribute(const QString& what, const QString& value)
{
    notify_error(QStringLiteral("Unknown ") + what + QStringLiteral(": ") + value);
}

void KYPresetsIndexFile::notify_error(const QString& message)
{
    const QByteArray text = (QStringLiteral("Error reading presets index file ") + q_of(location.inq_path()) +
                             QStringLiteral(":") + QString::number(line) + QStringLiteral(": ") + message +
                             QStringLiteral("\n"))
                                .toUtf8();
    zout << text.constData();
}

void KYPresetsIndexFile::add_preset_if_set(const preset_ptr& preset)
{
    if (preset && preset->inq_section() != KYPreset::section_none)
        presets.push_back(preset);
}

// The pointers must be the very objects passed to add(); an equal copy would match no entry in
// inq_text() and its default would not be written.
void KYPresetsIndexFile::set_defaults(const preset_ptr& female, const preset_ptr& male, const preset_ptr& child)
{
    default_female = female;
    default_male = male;
    default_child = child;
}

QByteArray KYPresetsIndexFile::inq_text() const
{
    QByteArray out;
    for (const preset_ptr& p : presets) {
        if (!p)
            continue;
        // Session presets have section_none, hence no word, and are left out of the index here.
        const char* section = KYPreset::s_section_index_word(p->inq_section());
        if (section == nullptr)
            continue;
        // Written even when empty, as it is for the reset preset.
        out += "filename: " + q_of(p->inq_filename()).toUtf8() + "\n";
        if (!p->inq_name().isEmpty())
            out += "name: " + p->inq_name().toUtf8() + "\n";
        out += QByteArray("section: ") + section + "\n";
        for (const type_word_t& w : type_words)
            if (w.type == p->inq_type())
                out += QByteArray("type: ") + w.word + "\n";
        QByteArrayList filters;
        if (p->inq_filter_gender() == KYPreset::filter_gender_female)
            filters << "GENDER_FEMALE";
        else if (p->inq_filter_gender() == KYPreset::filter_gender_male)
            filters << "GENDER_MALE";
        if (p->inq_filter_age() == KYPreset::filter_age_adult)
            filters << "AGE_ADULT";
        else if (p->inq_filter_age() == KYPreset::filter_age_child)
            filters << "AGE_CHILD";
        if (!filters.isEmpty())
            out += "filters: " + filters.join(',') + "\n";
        QByteArrayList defaults;
        if (default_female == p)
            defaults << "FEMALE";
        if (default_male == p)
            defaults << "MALE";
        if (default_child == p)
            defaults << "CHILD";
        // One preset may hold several defaults, giving for example "defaults: FEMALE,MALE".
        if (!defaults.isEmpty())
            out += "defaults: " + defaults.join(',') + "\n";
        // The empty line is what makes end_record() close this record when the text is read back.
        out += "\n";
    }
    return out;
}

void KYPresetsIndexFile::write() const
{
    // The text is complete before the file is opened.
    const QByteArray text = inq_text();
    ZSafeFileWriter file(location);
    file.open();
    FILE* f = file.inq_stream();
    // A short write throws before commit(), so incomplete text does not replace the index.
    if (!text.isEmpty() && std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), f) !=
                               static_cast<size_t>(text.size()))
        throw ZFileException(location, ZFileException::open_write_failed);
    file.commit();
}
