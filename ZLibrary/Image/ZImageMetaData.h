// ZImageMetaData: everything that travels with an image's pixels: density,
// colour profile, IPTC block, XMP packet and EXIF data. Each part is a
// shared pointer and may be empty; copies share the parts.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageExtraInformation.h"

#include <memory>
#include <vector>

class ZImageMetaData
{
public:
    // All five parts empty.
    ZImageMetaData();
    // IPTC and XMP empty; the EXIF colour space follows the profile.
    ZImageMetaData(const std::shared_ptr<ZImageExtraInformation>& extra_information,
                   const std::shared_ptr<const ZICC>& icc, const std::shared_ptr<ZExifData>& exif);
    // What the format readers use: EXIF empty; the IPTC block is cleaned of
    // thumbnails (fix_iptc_data).
    ZImageMetaData(const std::shared_ptr<ZImageExtraInformation>& extra_information,
                   const std::shared_ptr<const ZICC>& icc, const std::shared_ptr<ZData>& iptc_data,
                   const std::shared_ptr<ZData>& xmp_data);
    ZImageMetaData(const ZImageMetaData& other);
    ZImageMetaData& operator=(const ZImageMetaData& other);
    ~ZImageMetaData();

    const std::shared_ptr<ZImageExtraInformation>& inq_extra_information() const { return extra_information; }
    const std::shared_ptr<const ZICC>& inq_icc() const { return icc; }
    const std::shared_ptr<ZData>& inq_iptc_data() const { return iptc_data; }
    const std::shared_ptr<ZData>& inq_xmp_data() const { return xmp_data; }
    const std::shared_ptr<ZExifData>& inq_exif() const { return exif; }

    void set_extra_information(const std::shared_ptr<ZImageExtraInformation>& e);
    // Replaces the profile, then update_exif_color_space.
    void set_icc(const std::shared_ptr<const ZICC>& p);
    // Replaces the EXIF data, then update_exif_color_space.
    void set_exif_data(const std::shared_ptr<ZExifData>& e);
    // Replaces the IPTC block, then fix_iptc_data.
    void set_iptc_data(const std::shared_ptr<ZData>& d);
    void set_xmp_data(const std::shared_ptr<ZData>& d);

    // With EXIF data: its colour space becomes the profile's EXIF value, or 0
    // without a profile.
    void update_exif_color_space();
    // Drops the two thumbnail resources (0x0409, 0x040C) from a Photoshop
    // "Photoshop 3.0" resource block, rewriting the shared buffer in place;
    // a malformed block is left untouched.
    void fix_iptc_data();

    // One image resource of a Photoshop block: its identifier, where its
    // "8BIM" starts, where its data starts and how long it is, and where the
    // resource ends (after the padding byte, as far as the block reaches).
    struct PhotoshopResource
    {
        unsigned id = 0;
        long long start = 0;
        long long data_start = 0;
        long long data_size = 0;
        long long block_end = 0;
    };
    // The image resource holding the IPTC-NAA record.
    static constexpr unsigned s_iptc_naa_resource = 0x0404;
    // The resources of a "Photoshop 3.0" block (the JPEG APP13 form) in
    // order; false (and none) when the block is not one or is malformed.
    static bool s_photoshop_resources(const ZData& block, std::vector<PhotoshopResource>* resources);
    // The IPTC-NAA record an IPTC block carries: the data of resource 0x0404
    // of a Photoshop block (empty when it has none), or the block itself
    // when it is a bare record (first byte 0x1C). False, with an empty
    // record, for anything else.
    static bool s_iptc_record(const ZData& block, ZData* record);

    std::shared_ptr<ZImageExtraInformation> extra_information;
    std::shared_ptr<const ZICC> icc;
    std::shared_ptr<ZData> iptc_data;
    std::shared_ptr<ZData> xmp_data;
    std::shared_ptr<ZExifData> exif;
};
