// KYBodySessionInfo: records how the user works on the open photograph for
// the consented usage packet. Every undoable edit command reports itself
// when it is made: a command name and a few named numbers. Names go into
// two tables (first come, first served); runs of the same command fold into
// one record whose repeat count is the length of the run and whose numbers
// are those of the last report. The session empties it whenever a
// photograph or project is loaded. GUI thread only.
//
// The collector also writes the usage packet, an object stream (magic
// "!#KYBS\n") describing the photograph, the markup and the recorded work,
// and sends it through its sender when the user agreed (maybe_write_info).
// The program sends restricted packets only: the photograph itself never
// leaves the machine, whatever scope the settings name.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "Source/Session/KYBodySessionInfoCommand.h"
#include "ZLibrary/Core/ZBOFStreamWriter.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace HLXVisionLib {
class VArray;
class VImage;
class VPoint2D;
class VRect;
}

namespace BodySculpting {
class BodyModelProject;
}

class KYBodyMain;
class KYBodySessionInfoSender;
class ZMipMap;
class ZRStream;
class ZWStream;

// The scope of the next packet, two bits: bit 0 restricted (the stored
// choice is not "all"), bit 1 a markup-stage packet (sent on leaving markup,
// before any edit).
enum KYBodySessionInfoWriteType
{
    KYBodySessionInfoWriteAllEdit = 0,
    KYBodySessionInfoWriteRestrictedEdit = 1,
    KYBodySessionInfoWriteAllMarkup = 2,
    KYBodySessionInfoWriteRestrictedMarkup = 3
};

class KYBodySessionInfo : public ZBOFStreamWriter
{
public:
    using VString = HLXVisionLib::VString;
    using VStringVector = HLXVisionLib::VStringVector;

    // The controller is not owned; the packet reads the open project
    // through it. The sender is created here and at once asks for its
    // configuration (when the user agreed and a site is set).
    explicit KYBodySessionInfo(KYBodyMain* main);
    ~KYBodySessionInfo() override;
    KYBodySessionInfo(const KYBodySessionInfo&) = delete;
    KYBodySessionInfo& operator=(const KYBodySessionInfo&) = delete;

    // Empties both name tables and the command list.
    void reset();

    // The position of the name in its table, appending it when it is new.
    int inq_command_index(const VString& name);
    int inq_param_index(const VString& name);

    // One report of a command with one to six (parameter, value) pairs.
    void add_command(const VString& command, const VString& p1, double v1);
    void add_command(const VString& command, const VString& p1, double v1, const VString& p2, double v2);
    void add_command(const VString& command, const VString& p1, double v1, const VString& p2, double v2,
                     const VString& p3, double v3);
    void add_command(const VString& command, const VString& p1, double v1, const VString& p2, double v2,
                     const VString& p3, double v3, const VString& p4, double v4);
    void add_command(const VString& command, const VString& p1, double v1, const VString& p2, double v2,
                     const VString& p3, double v3, const VString& p4, double v4, const VString& p5, double v5);
    void add_command(const VString& command, const VString& p1, double v1, const VString& p2, double v2,
                     const VString& p3, double v3, const VString& p4, double v4, const VString& p5, double v5,
                     const VString& p6, double v6);
    // Value i goes with name i. With fewer values than names, a warning, and
    // the pairs both lists have are recorded; extra values are not used.
    void add_command(const VString& command, VStringVector parameters, std::vector<double> values);

    // Folds the command into the last record when that has the same command
    // index (the new numbers win, the counts add up); appends it otherwise.
    void add_or_merge_command(KYBodySessionInfoCommand command);

    // The value of the command's first parameter of that name; -1 when it
    // has none. The tables are not changed.
    double get_param(KYBodySessionInfoCommand command, VString name) const;

    void set_write_type(KYBodySessionInfoWriteType type) { write_type = type; }
    KYBodySessionInfoWriteType inq_write_type() const { return write_type; }

    // The recorded work as the usage packet carries it: the command-name
    // table, the parameter-name table (string-vector stream form), the
    // number of records (32-bit big-endian) and the records.
    void write_command_data(ZWStream& stream) const;
    // Replaces the tables and records by those of the stream. Counts that
    // the bytes left cannot hold, records naming entries beyond the tables
    // and a stream that ends early give a warning and false, and leave the
    // collector as it was.
    bool read_command_data(ZRStream& stream);

    // --- The usage packet ----------------------------------------------------
    enum
    {
        object_user_info = 0x1000,
        object_image_info = 0x1100,
        object_original_body_models = 0x1200,
        object_warped_body_models = 0x1201,
        object_shape_offsets = 0x1300,
        object_face_info = 0x1400,
        object_skin_map = 0x1501,
        object_skin_estimation = 0x1700,
        object_bulges = 0x2000,
        object_command_data = 0x2200,
        object_skeleton_patches = 0x1600,
        object_curve_patches = 0x1800,
        object_overlap_patches = 0x1900
    };

    // "!#KYBS\n" and its terminating zero.
    ZData inq_magic() const override;
    // The objects of the packet for the current write type, in order; an
    // edit-stage packet adds the edits to what a markup-stage one holds.
    void write_objects() override;
    // The whole packet stream in memory.
    ZData write_packet();

    // Writes, compresses and sends a packet when the user agreed to it, the
    // program has run at least five times, no tutorial runs, a project is
    // open and no packet went out yet on this day of the month.
    void maybe_write_info(KYBodyMain* main, bool edit_stage);
    KYBodySessionInfoSender* inq_sender() const { return sender.get(); }

    // The compressed packet behind two little-endian lengths: the
    // compressed one and the packet's own. Empty when compression fails.
    static QByteArray frame_packet(const ZData& packet);
    // The system information with everything between the first "Computer
    // Name:" and the first "Processor:" after it cut out, both markers kept.
    static QString inq_anonymous_system_info(const QString& text);
    // The mip-map level the skin maps are sampled at: the smallest p with
    // trunc(max(width, height) / 2^p) <= 511.
    static int inq_skin_map_level(int width, int height);
    // A 3-layer 8-bit patch minus each layer's mean, through the Laplacian
    // filter: uint32 rows, columns, layers, then every element (layer by
    // layer, row by row) truncated to a signed 16-bit value. A result
    // without a non-zero element is written as the empty array after the
    // line "Empty array".
    static void write_laplacian_patch_to_stream(ZWStream& stream, const HLXVisionLib::VImage& patch);
    // int32 width and height of the mip-map level, then the level
    // run-length compressed as an image record.
    static void write_run_length_compressed_to_stream(ZWStream& stream, ZMipMap* map, int level);
    // A patch set: the rectangle, the 64 x 64 patch cut out of the mip-map
    // over it, its gradient-histogram descriptor and its half-size
    // Laplacian patch.
    // A flipped set has its patch turned top to bottom before the
    // descriptor and the Laplacian patch are made of it.
    static void write_patch_set(ZWStream& stream, ZMipMap* map, const HLXVisionLib::VRect& rect, bool flip = false);
    // A patch's gradient-histogram descriptor, then its half-size Laplacian
    // patch; an empty patch gives the empty array for both.
    static void write_patch_features(ZWStream& stream, const HLXVisionLib::VImage& patch);
    // The overlap patch rectangle of a curve's bone: the unit square on the
    // bone's first joint along the bone and its left normal, grown to side
    // s and centred on p; the empty rectangle for a bone of no length.
    static HLXVisionLib::VRect inq_overlap_rect(const HLXVisionLib::VPoint2D& joint, const HLXVisionLib::VPoint2D& end,
                                                double s, const HLXVisionLib::VPoint2D& p);
    // The 8-bit stream form of a 5-bit sparse colour histogram of the
    // 8-bit colour image over the pixels where the mask is non-zero.
    static void write_histogram_to_stream(ZWStream& stream, const HLXVisionLib::VImage& image,
                                          const HLXVisionLib::VArray& mask);

    KYBodyMain* inq_main() const { return main; }
    const VStringVector& inq_command_names() const { return command_names; }
    const VStringVector& inq_param_names() const { return param_names; }
    const std::vector<KYBodySessionInfoCommand>& inq_commands() const { return commands; }

    // More records than a session makes, by far.
    static constexpr int s_max_stream_commands = 1 << 24;

private:
    struct Pair
    {
        const VString* name;
        double value;
    };
    void add_pairs(const VString& command, std::initializer_list<Pair> pairs);

    void write_edit_objects(BodySculpting::BodyModelProject* project);
    void add_user_info();
    void add_image_info();
    void add_face_info();
    void add_shape_offset_info();
    void add_skin_map();
    void add_skin_est_data();
    void add_bulges_data();
    void add_command_data();
    void add_skeleton_est_data();
    void add_curve_est_data();
    void add_occlusion_est_data();

    KYBodyMain* main;
    VStringVector command_names;
    VStringVector param_names;
    std::vector<KYBodySessionInfoCommand> commands;
    KYBodySessionInfoWriteType write_type = KYBodySessionInfoWriteAllEdit;
    std::unique_ptr<KYBodySessionInfoSender> sender;
};
