#include "BodySculpting/Project/BodyModelStreamWrite.h"

#include "BodySculpting/Model/BodyModel.h"
#include "ZLibrary/Core/ZWMemory.h"

namespace BodySculpting {

BodyModelStreamWrite::BodyModelStreamWrite(const BodyModel* model) : model(model) {}

ZData BodyModelStreamWrite::inq_body_magic()
{
    static const unsigned char magic[8] = {'!', '#', 'K', 'Y', 'B', ' ', '\n', 0};
    return ZData(magic, 8);
}

ZData BodyModelStreamWrite::inq_magic() const
{
    return inq_body_magic();
}

void BodyModelStreamWrite::write_objects()
{
    if (!model)
        return;
    ZWMemory& out = begin_object(s_model_object);
    model->write_to_stream(out);
    model->write_curve_stats_to_stream(out);
    end_object(false, false);
}

}  // namespace BodySculpting
