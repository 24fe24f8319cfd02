// ZICC: the colour profile that travels with an image, as the raw bytes of
// an ICC profile. The null profile (no bytes) stands for sRGB throughout the
// system; an empty shared pointer is a second, distinct "no profile".
// The bytes are never parsed here: each query opens them with LittleCMS,
// asks one question and closes the handle again.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZString.h"

#include <memory>

class ZFileLocation;

class ZICC
{
public:
    // Value of the EXIF ColorSpace field for an uncalibrated colour space.
    static const unsigned short s_exif_uncalibrated = 0xFFFF;

    ZICC() = default;
    explicit ZICC(const ZData& bytes);
    ZICC(const ZICC& other);
    ZICC& operator=(const ZICC& other);

    bool operator==(const ZICC& other) const;
    bool operator!=(const ZICC& other) const { return !(*this == other); }

    const ZData& inq_data() const { return m_data; }
    bool inq_is_null() const { return m_data.inq_nbytes() == 0; }

    // A new LittleCMS handle (cmsHPROFILE) the caller closes, or null for a
    // null profile or bytes LittleCMS cannot read.
    void* open() const;

    ZString product_description() const;
    ZString manufacturer() const;
    ZString product_info() const;
    bool is_rgb() const;
    // 1 for an sRGB description, 2 for Adobe RGB, 0xFFFF otherwise.
    unsigned short inq_exif_color_space() const;

    // Replaces the bytes by the whole file; true when at least one byte was read.
    bool read(const ZFileLocation& location);

    static std::shared_ptr<ZICC> get_srgb();
    // The profile of the main display; never an empty pointer (a null
    // profile, meaning sRGB, when the display has none).
    static std::shared_ptr<ZICC> get_default_monitor_profile();
    bool is_default_monitor_profile() const;

    static bool inq_match(const std::shared_ptr<const ZICC>& a, const std::shared_ptr<const ZICC>& b);

private:
    ZString info_text(int info_type) const;

    ZData m_data;
};
