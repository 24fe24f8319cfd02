// ZRawImageConvertor: camera RAW files through the external converter
// program ZRawLoader, which turns a RAW file into a TIFF file that the
// ordinary image readers then open. The convertor also asks the converter
// which file extensions it accepts and for its version text.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"

#include <QString>

class ZRawImageConvertor
{
public:
    // The error codes of ZRawImageException. A converter that exits with a
    // code other than 0 hands that code over unchanged, so the converter's
    // own codes share this table; the type holds any int.
    enum err_t : int {
        err_none = 0,
        err_raw_loader_not_found = 1,
        err_raw_loader_failed = 2,
        err_file_not_found = 10,
        err_read_raw_failed = 11,
        err_canon_reader_failed = 14
    };

    // How long a converter run may take before it is killed: 20 hours.
    static constexpr int s_default_wait_ms = 72000000;

    ZRawImageConvertor();
    ~ZRawImageConvertor();
    ZRawImageConvertor(const ZRawImageConvertor&) = delete;
    ZRawImageConvertor& operator=(const ZRawImageConvertor&) = delete;

    // Runs the converter on raw and waits for it; on return the TIFF file
    // is at tiff. Throws ZRawImageException: code 1 (no location) when the
    // converter is missing, 2 (with raw) when it could not be started, was
    // killed after the wait limit or crashed, and its exit code (with raw)
    // when that is not 0. The TIFF file, also a partial one, is the
    // caller's.
    void convert_raw_to_tiff(const ZFileLocation& raw, const ZFileLocation& tiff);

    // The extensions the converter accepts (lower case, no full stop), as
    // an array ended by a null entry; owned by this object and asked for
    // once. Null when the converter failed or did not finish in time.
    // Throws ZRawImageException code 1 when the converter is missing.
    const wchar_t* const* inq_raw_exts();

    // True when the location's extension, lower-cased and without its full
    // stop, equals one of inq_raw_exts(); its exception passes through.
    bool find_is_raw_file(const ZFileLocation& location);

    // The converter's whole version output (a trailing line feed stays);
    // owned by this object and asked for once. Null when the converter is
    // missing, failed or did not finish in time.
    const char* inq_raw_loader_version();

    // The converter program: "ZRawLoader" in the "zrawloader" folder of
    // the application folder when that folder exists, else in the
    // application folder itself. The application folder is ZDataPath once
    // that is set, and the folder of the running program before. Looked up
    // again on every use.
    static QString find_raw_loader_path();

    // The wait limit of the following runs, in milliseconds (at least 1).
    void set_wait_ms(int ms);
    int inq_wait_ms() const { return wait_ms; }

private:
    void free_raw_exts();

    char* version_text;   // null until inq_raw_loader_version succeeds
    wchar_t** raw_exts;   // null until inq_raw_exts succeeds
    int wait_ms;
};
