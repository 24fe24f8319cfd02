// ImageRetexturer: the skin engine of one photograph. Beside the project's
// original it keeps a brushed layer (the original plus every pixel edit of
// the skin brushes and the belly tuck) and a smoothed layer (the brushed
// layer smart-blurred at 2 cm with fine skin texture added back), each with
// a fully built mip-map, and renders the retextured photograph from them
// and a person's skin map: inside skin each pixel becomes
//   trunc((brushed (1 - w) + smoothed w) alpha + dst (1 - alpha)),
// alpha the skin value / 255 and w the larger of the global smoothing weight
// and the brushed skin byte's smoothing weight; a skin value of 0 keeps the
// destination pixel exactly.
//
// Layers are pixel maps of the original's size and format (8-bit BGRA or
// 16-bit BGRA), row 0 at the bottom; rectangles given as ZIntRect are in
// those rows, VRects in photograph coordinates (row 0 at the top). The
// initial smoothing runs on the half-size mip level and is stretched up;
// later updates blur the changed rectangle plus the blur reach at full size.
//
// The belly tuck replaces the torso rectangle of the brushed layer by the
// retextured belly at the tuck opacity, with the chosen belly button in a
// feathered square (the middle half of the square keeps the replacement,
// which is the person's own belly button for choice 0).
//
// Stream section (big-endian): width, height (0, 0 without a brushed
// layer), two zlib-compressed planes of the byte-wise differences brushed -
// original and original - brushed (each clipped at 0, bytes compared one by
// one also inside 16-bit samples), then a flag byte and, when it is 1, the
// blurred belly's width, height and compressed raw bytes. A compressed plane
// is an int32 byte count and that many bytes of zlib data inflating to
// exactly height x width x bytes per pixel. The reader accepts only a layer
// of the original's own size whose planes inflate to exactly their byte
// count; anything else leaves the brushed layer equal to the original and
// answers false. A blurred belly larger than the original or not inflating
// exactly is dropped (false). The tuck is never stored: a write during a
// tuck stores the untucked layer and applies the tuck again afterwards.
//
// Construction reads the torso exemplars ("torso_female.bin" or
// "torso_male.bin"), the skin patch and the belly-button exemplars
// ("bb_female.bin") from the application folder. Each of them serves one
// feature only, so a file that is missing or damaged costs that feature,
// with a warning, and never the retexturer (nor the project it opens):
// without torso exemplars the belly tuck is off (a stored blurred belly is
// still read and written back), without the skin patch there is no skin
// detail, without belly-button exemplars only the own belly button can be
// made smaller or bigger. create() still catches any exception of the
// construction, warns and gives null.
//
// The smoothing record: the half-size smart blur the smoothed layer was
// last made from (initialise_smoothed_image, or a record read back), with
// what it was made from: the layer's size and depth, the blur radius at
// the half-size level and the CRC-32 of that level of the brushed mip-map
// (rows packed, bottom row first). The record is immutable and shared, so a
// deferred write holds it without a copy. It belongs to the brushed layer
// as long as that level's check is unchanged: a save stores it only then,
// and an opener takes it only when its own level gives the same check, so
// the opened layer is the one the opener would have smoothed itself.
//
// Record's stream form (big-endian): layer width, height (int32), bits per
// sample (uint8: 8 or 16), radius (IEEE double), level width, height
// (int32), check (uint32), band count n (int32, 1 to 64), then n bands of
// consecutive level rows from the bottom, each its row count (int32) and a
// compressed plane of those rows' bytes (int32 byte count, zlib data). The
// bands are made by the level's size alone and inflate on separate threads.
//
// The lock guards the brushed layer: init, set_brushed_rect, reset_brushed,
// reset_tuck_belly and update_tuck_belly write it, update_retextured,
// find_brushed_rect, write_to_stream and the copies of the tuck read it.
// The pixel work inside runs in OpenMP loops.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <QReadWriteLock>

#include <memory>
#include <vector>

class ZData;
class ZMipMap;
class ZRStream;
class ZWStream;

namespace BodySculpting {

class BellyButtonReplacer;
class BodyModel;
class BodyModelProject;
class ImageData;
class PhotometricManipulator;
class SkinFineDetail;

class ImageRetexturer
{
public:
    // The smoothing radius in centimetres.
    static constexpr int blur_radius_in_cm = 2;
    static constexpr const char* s_belly_button_file_name = "bb_female.bin";

    // From the application folder's exemplar files (those that cannot be
    // read leave their feature off). All layers null, both rectangles
    // empty.
    ImageRetexturer(BodyModelProject* project, double cm_to_pixels, bool female);
    // The same from folder's files.
    ImageRetexturer(BodyModelProject* project, double cm_to_pixels, bool female, const HLXVisionLib::VString& folder);
    ~ImageRetexturer();
    ImageRetexturer(const ImageRetexturer&) = delete;
    ImageRetexturer& operator=(const ImageRetexturer&) = delete;

    // A new retexturer, or null with a warning naming the cause when the
    // construction throws (the exception stops here).
    static ImageRetexturer* create(BodyModelProject* project, double cm_to_pixels, bool female);
    static ImageRetexturer* create(BodyModelProject* project, double cm_to_pixels, bool female,
                                   const HLXVisionLib::VString& folder);

    // Both layers rebuilt from the original.
    void init(bool parallel);
    // Each builds its layer and mip-map when there is none (and the project
    // has an original).
    void initialise_brushed_image();
    void initialise_smoothed_image(bool parallel);

    // --- Smoothing record -------------------------------------------------------
    struct SmoothingRecord
    {
        int width = 0;
        int height = 0;
        zpixelformat_t format = zpf_bgra8;
        double radius = 0.0;
        unsigned int source_check = 0;
        // half size, in the layer's format
        std::shared_ptr<const ZGeneralPixelMap> blurred;
    };
    // The record of the current smoothed layer; null before the first
    // smoothing or once a save has found the brushed layer changed since.
    std::shared_ptr<const SmoothingRecord> inq_smoothing_record() const { return smoothing_record; }
    // The blur radius at the half-size level.
    double inq_half_blur_radius() const { return blur_radius_in_cm * cm_to_pixels * 0.5; }
    // CRC-32 of the map's rows packed in storage order, worked out in bands
    // on the threads (the same value on any number of them).
    static unsigned int s_layer_check(const ZGeneralPixelMap* map);
    static void write_smoothing_record(ZWStream& stream, const SmoothingRecord& record);
    // Builds the smoothed layer (when there is none yet) from a stored
    // record that belongs to the brushed layer; anything else (a record cut
    // short, a byte count beyond the bytes left, a plane that does not
    // inflate to exactly its rows, another size, depth, radius or check)
    // gives one warning and the layer smoothed anew. True when the record
    // was taken.
    bool read_smoothed_from_stream(ZRStream& stream);
    // A new photometric manipulator for the gender, and every belly map
    // dropped. When the torso file of that gender cannot be read the old
    // manipulator (or none) stays, with a warning.
    void set_gender(bool female);

    ZMipMap* inq_p_smoothed_mipmap() const { return smoothed_mipmap; }
    ZMipMap* inq_p_brushed_mipmap() const { return brushed_mipmap; }
    SkinFineDetail* inq_skin_fine_detail() const { return skin_fine_detail; }
    const ZGeneralPixelMap* inq_p_brushed_image() const { return brushed_image; }
    const ZGeneralPixelMap* inq_p_smoothed_image() const { return smoothed_image; }
    double inq_cm_to_pixels() const { return cm_to_pixels; }
    const BellyButtonReplacer* inq_belly_button_replacer() const { return belly_button_replacer; }
    // False when the torso exemplars could not be read: the tuck is off.
    bool inq_has_torso_exemplars() const { return photometric_manipulator != nullptr; }

    // --- Brushing ---------------------------------------------------------------
    // The whole of pixels into the brushed layer at rect's corner (cut to
    // the layer), then the mip-map and the smoothed layer over rect; nothing
    // at all when the layer holds those pixels already.
    void set_brushed_rect(ZGeneralPixelMap* pixels, const ZIntRect& rect);
    // rect in photograph coordinates; the image 8-bit.
    void set_brushed_rect(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& rect);
    // The original over rect into the brushed layer.
    void reset_brushed(const ZIntRect& rect);
    // The smoothed layer recomputed over rect grown by the blur reach; the
    // caller holds the write lock.
    void update_smoothed_from_brushed(ZIntRect rect);
    // The part of the smoothed layer a change of the brushed layer over
    // rect recomputes (rect grown by the blur reach, cut to the layer); the
    // empty rectangle without the layers.
    ZIntRect inq_smoothed_reach(const ZIntRect& rect);
    // A copy of the smoothed layer over rect (cut to the layer), under the
    // read lock; null when there is no smoothed layer or nothing of rect
    // lies on it.
    ZGeneralPixelMap* copy_smoothed_rect(const ZIntRect& rect);
    // The whole of pixels into the smoothed layer at rect's corner (cut to
    // the layer), then the smoothed mip-map over it grown as
    // update_smoothed_from_brushed grows it; under the write lock. Gives a
    // part taken by copy_smoothed_rect back after the brushed layer there
    // was put back, so the blend is the one from before the change.
    void put_back_smoothed_rect(const ZGeneralPixelMap* pixels, const ZIntRect& rect);
    // Removes the tuck, then the bounding rectangle of the pixels whose
    // colour differs from the original's (right and top exclusive); the null
    // rectangle when none differs.
    ZIntRect find_brushed_rect();

    // --- Rendering --------------------------------------------------------------
    // The blend of the model's skin map and the two layers into dst; nothing
    // without a skin probability mip-map or a layer.
    void update_retextured(BodyModel* model, ZGeneralPixelMap* dst);
    // The blend on any six maps of equal size: probability and brushed_skin
    // 8-bit of one format, original, brushed, smoothed and dst of one BGRA
    // format (16-bit when original is). Sizes or formats that differ: a
    // warning and dst unchanged.
    static void update_retextured(BodyModel* model, const ZGeneralPixelMap* probability,
                                  const ZGeneralPixelMap* brushed_skin, const ZGeneralPixelMap* original,
                                  const ZGeneralPixelMap* brushed, const ZGeneralPixelMap* smoothed,
                                  ZGeneralPixelMap* dst);
    // That blend prepared once (its tables made from the model's skin map
    // and smoothing weight, the maps checked as above: a warning and
    // nothing drawn) and drawn a band of rows at a time, each row as the
    // whole-map blend draws it. blend_rows may run on distinct rows from
    // several threads at once.
    class DisplayBlend
    {
    public:
        DisplayBlend(BodyModel* model, const ZGeneralPixelMap* probability, const ZGeneralPixelMap* brushed_skin,
                     const ZGeneralPixelMap* original, const ZGeneralPixelMap* brushed,
                     const ZGeneralPixelMap* smoothed, ZGeneralPixelMap* dst);
        ~DisplayBlend();
        DisplayBlend(const DisplayBlend&) = delete;
        DisplayBlend& operator=(const DisplayBlend&) = delete;
        // Whether the maps go together and there is something to blend.
        bool inq_ready() const { return tables != nullptr; }
        // Rows y0 to y1 (exclusive) of dst blended in place, held to its
        // rows.
        void blend_rows(int y0, int y1) const;
        // The same rows of dst made as original's rows blended (the copy
        // and blend_rows in one pass).
        void compose_rows(int y0, int y1) const;

    private:
        void rows_over(const ZGeneralPixelMap* under, int y0, int y1) const;

        struct Tables;
        std::unique_ptr<Tables> tables;
        const ZGeneralPixelMap* probability = nullptr;
        const ZGeneralPixelMap* brushed_skin = nullptr;
        const ZGeneralPixelMap* original = nullptr;
        const ZGeneralPixelMap* brushed = nullptr;
        const ZGeneralPixelMap* smoothed = nullptr;
        ZGeneralPixelMap* dst = nullptr;
    };

    // --- Persistence ------------------------------------------------------------
    // What the stored section is made of, taken from the retexturer on its
    // own thread: the rows where the brushed layer differs from the original,
    // both rows' bytes each, from which the two difference planes are made
    // (no layer when there is none of the original's size and format), and,
    // when the person's belly is replaced, a copy of the blurred belly. A
    // brush edit changes a few rows: copying those, not making two whole
    // planes, keeps the autosave's part on the interface thread short.
    struct StreamSection
    {
        bool has_layer = false;
        int width = 0;
        int height = 0;
        zpixelformat_t format = zpf_bgra8;
        std::vector<int> changed_rows;
        // one layer row per changed row, in changed_rows' order
        std::unique_ptr<unsigned char[]> original_rows;
        std::unique_ptr<unsigned char[]> brushed_rows;
        std::unique_ptr<ZGeneralPixelMap> belly;
        // The smoothing record when it still belongs to the stored layer.
        std::shared_ptr<const SmoothingRecord> smoothing;
    };
    StreamSection inq_stream_section(BodyModel* model);
    // The section's stored form; needs nothing of a retexturer, so the
    // compression may run on another thread.
    static void write_stream_section(ZWStream& stream, const StreamSection& section);
    // Both at once.
    void write_to_stream(ZWStream& stream, BodyModel* model);
    // The plus and minus planes of brushed against original (same size and
    // format).
    static void write_difference_to_stream(ZWStream& stream, const ZGeneralPixelMap* original,
                                           const ZGeneralPixelMap* brushed);
    // The planes themselves: plus where brushed is brighter, minus where it
    // is darker, byte by byte (both resized to brushed).
    static void make_difference(const ZGeneralPixelMap* original, const ZGeneralPixelMap* brushed,
                                ZGeneralPixelMap* plus, ZGeneralPixelMap* minus);
    // The plus and minus bytes of one row of n bytes.
    static void difference_row(const unsigned char* original, const unsigned char* brushed, unsigned char* plus,
                               unsigned char* minus, int n);
    static void compress_and_write_to_stream(ZWStream& stream, const ZGeneralPixelMap* pixels);
    // True when the whole section was read and taken. With smooth false the
    // smoothed layer is left to the caller (read_smoothed_from_stream or
    // initialise_smoothed_image), which must follow before the layers are
    // used.
    bool read_from_stream(ZRStream& stream, bool smooth = true);
    // Both planes inflated whole, one thread each, then added and
    // subtracted byte by byte; when either does not inflate whole, brushed
    // is left as it was.
    static bool read_difference_from_stream(ZRStream& stream, ZGeneralPixelMap* brushed);
    // The same with base's bytes as the starting point (same size and
    // format as brushed, or brushed itself): brushed = base + plus - minus
    // in one pass; a failure leaves brushed equal to base.
    static bool read_difference_from_stream(ZRStream& stream, const ZGeneralPixelMap* base, ZGeneralPixelMap* brushed);
    // A compressed plane into pixels' bytes; false (with a warning, pixels
    // unchanged) when the count is not positive, beyond the stream or the
    // plane's possible size, or the data does not inflate to exactly the
    // map's byte count.
    static bool read_from_stream_and_uncompress(ZRStream& stream, ZGeneralPixelMap* pixels);
    // A plane's byte count and compressed bytes, checked against the stream
    // and the layer's size as above.
    static bool read_packed_plane(ZRStream& stream, const ZGeneralPixelMap* layer, ZData* packed);

    // --- Belly tuck and belly button ------------------------------------------------
    HLXVisionLib::VRect inq_part_rectangle(BodyModel* model, int curve_set) const;
    // Without torso exemplars these two do nothing (the first warns), and
    // the reset blurred belly is empty.
    void precompute_tuck_belly_exemplar(BodyModel* model);
    void precompute_tuck_belly(BodyModel* model);
    void update_tuck_belly(BodyModel* model);
    void reset_tuck_belly(bool update_smoothed);
    void update_belly_button(BodyModel* model);
    void delete_all_precomputed_belly();
    // pixels into the blurred belly at rect's corner (torso-relative), then
    // the recomputation and, with an opacity or a choice above 0, the tuck.
    void set_blurred_belly_rect(ZGeneralPixelMap* pixels, const ZIntRect& rect, BodyModel* model);
    // The original under the torso rectangle blurred as the tuck blurs it;
    // an empty map before the torso rectangle is known.
    ZGeneralPixelMap inq_reset_blurred_belly();
    // A new map (the caller's) of the blurred belly under rect; null without
    // a blurred belly.
    ZGeneralPixelMap* inq_blurred_belly_rect(const ZIntRect& rect);
    bool inq_intersects_belly(const ZIntRect& rect);
    ZIntRect inq_intersection_with_belly(const ZIntRect& rect, bool torso_relative);

    const HLXVisionLib::VRect& inq_torso_rect() const { return torso_rect; }
    const HLXVisionLib::VRect& inq_belly_button_rect() const { return belly_button_rect; }
    const ZGeneralPixelMap* inq_p_belly_original() const { return belly_original; }
    const ZGeneralPixelMap* inq_p_retextured_belly() const { return retextured_belly; }
    const ZGeneralPixelMap* inq_p_blurred_belly() const { return blurred_belly; }
    const ZGeneralPixelMap* inq_p_belly_button_original() const { return belly_button_original; }
    const ZGeneralPixelMap* inq_p_belly_button_replacement() const { return belly_button_replacement; }

private:
    const ZGeneralPixelMap* original() const;
    ZIntRect to_pixels(const HLXVisionLib::VRect& rect) const;
    // Copies of the brushed layer; the caller holds the lock.
    void copy_torso_locked();
    void copy_belly_button_locked(BodyModel* model);
    void update_belly_button_locked(BodyModel* model);
    void reset_tuck_belly_locked(bool update_smoothed);
    // A vision image as a pixel map in the brushed layer's format.
    ZGeneralPixelMap* to_layer_format(const HLXVisionLib::VImage& image) const;
    void delete_layers();
    // The smoothed layer and its mip-map from the half-size blur (null: an
    // opaque layer without blur), with the skin detail added.
    void build_smoothed_image(const ZGeneralPixelMap* blurred);
    // The record parsed and checked against the brushed layer; false with
    // the reason.
    std::shared_ptr<const SmoothingRecord> parse_smoothing_record(ZRStream& stream, const char** why);

    ImageData* image_data;
    ZGeneralPixelMap* smoothed_image = nullptr;
    ZMipMap* smoothed_mipmap = nullptr;
    std::shared_ptr<const SmoothingRecord> smoothing_record;
    ZGeneralPixelMap* brushed_image = nullptr;
    ZMipMap* brushed_mipmap = nullptr;
    PhotometricManipulator* photometric_manipulator = nullptr;
    SkinFineDetail* skin_fine_detail = nullptr;
    BellyButtonReplacer* belly_button_replacer = nullptr;
    double cm_to_pixels;
    ZGeneralPixelMap* belly_original = nullptr;
    ZGeneralPixelMap* retextured_belly = nullptr;
    HLXVisionLib::VRect torso_rect;
    HLXVisionLib::VImage torso_priority_image;
    ZGeneralPixelMap* blurred_belly = nullptr;
    ZGeneralPixelMap* belly_button_replacement = nullptr;
    ZGeneralPixelMap* belly_button_original = nullptr;
    HLXVisionLib::VRect belly_button_rect;
    QReadWriteLock lock;
    HLXVisionLib::VString folder;
};

}  // namespace BodySculpting
