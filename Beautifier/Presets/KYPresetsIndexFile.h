// KYPresetsIndexFile: the text index "index.txt" of a presets folder.
//
// Records of "key: value" lines separated by empty lines (UTF-8, an
// optional byte order mark, lines stripped of white space, CR LF read as
// LF). Keys: filename, name, section, type, filters, defaults. A record
// becomes a preset when it has a section; without a type it is USER.
// Problems are reported on zout with the index path and line number and the
// line is skipped. Bytes that are not UTF-8 read as replacement characters.
//
// A file name must be a plain name inside the folder (no "/", not "." or
// ".."; empty is allowed): a record naming anything else is reported and
// dropped, since the manager joins the name to its folder and deletes and
// renames what it names.
#pragma once

#include "Beautifier/Presets/KYPreset.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <memory>
#include <vector>

class KYPresetsIndexFile
{
public:
    typedef std::shared_ptr<KYPreset> preset_ptr;

    explicit KYPresetsIndexFile(const ZFileLocation& location);

    // Appends the file's presets. A file that cannot be opened throws the
    // core file exceptions (ZFileException, ZCrtErrorException).
    void read();
    // Parses index text as read() does with the file's bytes.
    void read_text(const QByteArray& text);
    // Writes the list (temporary file, then renamed over the index); throws
    // the core file exceptions.
    void write() const;
    // The text write() writes.
    QByteArray inq_text() const;

    void add(const preset_ptr& preset) { presets.push_back(preset); }
    void add_preset_if_set(const preset_ptr& preset);
    void set_defaults(const preset_ptr& female, const preset_ptr& male, const preset_ptr& child);

    // One key of a record.
    void set_attribute(KYPreset* preset, const QString& key, const QString& value);
    void set_section(KYPreset* preset, const QString& value);
    void set_type(KYPreset* preset, const QString& value);
    void set_filters(KYPreset* preset, const QString& value);
    // Marks the record being read as the default of each word's faces.
    void set_defaults(KYPreset* preset, const QString& value);

    void notify_unknown_attribute(const QString& what, const QString& value);
    void notify_error(const QString& message);

    const ZFileLocation& inq_location() const { return location; }
    int inq_line() const { return line; }
    const std::vector<preset_ptr>& inq_presets() const { return presets; }
    const preset_ptr& inq_default_female() const { return default_female; }
    const preset_ptr& inq_default_male() const { return default_male; }
    const preset_ptr& inq_default_child() const { return default_child; }

private:
    void end_record(preset_ptr* record);

    ZFileLocation location;
    int line = 0;
    std::vector<preset_ptr> presets;
    preset_ptr default_female;
    preset_ptr default_male;
    preset_ptr default_child;

    // State of the record being read: its default words and whether its
    // file name was refused.
    bool record_female = false;
    bool record_male = false;
    bool record_child = false;
    bool record_refused = false;
};
