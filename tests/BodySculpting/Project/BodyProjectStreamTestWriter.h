// A writer of body project streams for the tests: the body objects of a
// project in the order the application's writer puts them (original image
// file 0x1100 when the images are included, persons 0x1300, bone order
// 0x1380, faces 0x1401, hands and feet 0x1500, skin maps 0x1603, bulges
// 0x1802, curve statistics 0x1350), each uncompressed and unscrambled. A
// person without hands and feet, a skin map or bulges writes the empty
// record; the project is not changed. Extra objects can be put before or
// after the body objects.
#pragma once

#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/HandsFeet.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/BodyModelStreamWrite.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZBOFStreamWriter.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Core/ZWStream.h"

#include <functional>
#include <utility>
#include <vector>

namespace bodytest {

// Turns a project into stream bytes in memory: written() runs the base class's write_stream, to
// which this class supplies the magic and the objects, and put_object frames each object. Records
// inside an object carry no person number here, so their order alone ties them to persons, and
// every loop must keep it.
class BodyProjectStreamTestWriter : public ZBOFStreamWriter
{
public:
    using Extra = std::pair<unsigned short, ZData>;

    // The project is borrowed, not copied, and must outlive the writer.
    BodyProjectStreamTestWriter(const BodySculpting::BodyModelProject* project, bool include_images)
        : project(project), include_images(include_images)
    {
    }

    // Identifier and raw payload of each extra object, written in list order with no check, so
    // unknown or repeated identifiers can be made. Fill both lists before calling written().
    std::vector<Extra> before;
    std::vector<Extra> after;

    ZData inq_magic() const override { return BodySculpting::BodyModelStreamWrite::inq_body_magic(); }

    void write_objects() override
    {
        using namespace BodySculpting;
        // Capturing e by reference is sound because put_object runs the function before it
        // returns.
        for (const Extra& e : before)
            put_object(e.first, [&e](ZWStream& out) { out.put(e.second); });
        const BodyModels* original = project->inq_body_models();
        const BodyModels* warped = project->inq_warped_body_models();
        // Without images the object is left out altogether, not written empty.
        if (include_images)
            put_object(0x1100, [this](ZWStream& out) {
                const ImageData* data = project->inq_image_data();
                HLXVisionLib::VString extension = HLXVisionLib::VFile::inq_extension(data->inq_original_file_name());
                extension.write_to_stream(out);
                out.put(data->inq_original_image_data());
            });
        put_object(0x1300, [&](ZWStream& out) {
            original->write_to_stream(out);
            warped->write_to_stream(out);
        });
        put_object(0x1380, [this](ZWStream& out) { project->inq_bone_priorities()->write_to_stream(out); });
        // With two persons the faces follow as original 0, original 1, warped 0, warped 1, the
        // list order that 0x1300 and 0x1500 also use.
        put_object(0x1401, [&](ZWStream& out) {
            for (const BodyModel* m : persons(original))
                m->inq_face()->write_to_stream(out);
            for (const BodyModel* m : persons(warped))
                m->inq_face()->write_to_stream(out);
        });
        put_object(0x1500, [&](ZWStream& out) {
            for (const BodyModels* list : {original, warped})
                for (BodyModel* m : persons(list)) {
                    // The flag is asked before the record is fetched, and a blank record holds the
                    // place of a person who has none.
                    if (m->inq_has_hands_feet())
                        m->inq_hands_feet()->write_to_stream(out);
                    else
                        HandsFeet().write_to_stream(out);
                }
        });
        // Skin maps are written for the original persons only.
        put_object(0x1603, [&](ZWStream& out) {
            for (BodyModel* m : persons(original)) {
                if (m->inq_has_skin_map())
                    m->inq_skin_map()->write_to_stream(out);
                else
                    SkinMap().write_to_stream(out);
            }
        });
        // Bulges belong to the warped persons only. If just the second has some, a blank record
        // must come first, or the bulges would stand in the first person's place.
        put_object(0x1802, [&](ZWStream& out) {
            for (BodyModel* m : persons(warped)) {
                if (m->inq_has_bulges())
                    m->inq_bulges()->write_to_stream(out);
                else
                    Bulges().write_to_stream(out);
            }
        });
        // The statistics come last although 0x1350 is a lower identifier than those before it: the
        // order is not numeric.
        put_object(0x1350, [&](ZWStream& out) { original->write_curve_stats_to_stream(out); });
        for (const Extra& e : after)
            put_object(e.first, [&e](ZWStream& out) { out.put(e.second); });
    }

    ZData written()
    {
        ZData data;
        {
            // The inner block ends the memory stream's life before the data is handed back.
            ZWMemory out(&data);
            write_stream(&out);
        }
        return data;
    }

private:
    // The cast gives the non-const pointers the loops above use; they still belong to the list. An
    // empty list gives no records.
    static std::vector<BodySculpting::BodyModel*> persons(const BodySculpting::BodyModels* list)
    {
        std::vector<BodySculpting::BodyModel*> out;
        for (unsigned int i = 0; i < list->inq_no_body_models(); ++i)
            out.push_back(const_cast<BodySculpting::BodyModels*>(list)->inq_body_model(i));
        return out;
    }

    void put_object(unsigned short id, const std::function<void(ZWStream&)>& body)
    {
        // The content goes into the stream that begin_object returns, so it has to be written
        // before end_object closes the object. The two false arguments leave it uncompressed and
        // unscrambled.
        ZWMemory& out = begin_object(id);
        body(out);
        end_object(false, false);
    }

    const BodySculpting::BodyModelProject* project;
    bool include_images;
};

}  // namespace bodytest
